/*
 * Shows a local HTML page and turns its clicks into either menu requests or navigation. Each HTML
 * load passes through loadResource(), which decodes the page, inserts the panel and then greys out
 * links. Clicks are first offered to WebBrowser1BeforeNavigate2(), and followLink() handles what
 * it declines.
 */
#include "shell/NavigatorPage.h"

#include "core/MenuTree.h"
#include "platform/GbkCodec.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextDocument>
#include <QVBoxLayout>

namespace lc::shell {

namespace {

// The page's text: the charset its meta element names, else UTF-8, else GBK
// (older pages).
QString decodePage(const QByteArray& bytes)
{
    if (const auto named = QStringConverter::encodingForHtml(bytes)) {
        QStringDecoder decoder(*named);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    // Building the QString runs the conversion, so hasError() is meaningful only after this line.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromGbk(bytes) : text;
}

} // namespace

NavigatorBrowser::NavigatorBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("WebBrowser1"));
}

QVariant NavigatorBrowser::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::HtmlResource)
        return QTextBrowser::loadResource(type, name);
    // The page itself: once per load, the panel goes into it.
    const QVariant raw = QTextBrowser::loadResource(type, name);
    // Bytes still need decoding, text does not, and any other result, such as an invalid one for
    // an unreadable file, goes back unchanged.
    QString page;
    if (raw.typeId() == QMetaType::QByteArray)
        page = injectNavigatorPanel(decodePage(raw.toByteArray()));
    else if (raw.typeId() == QMetaType::QString)
        page = injectNavigatorPanel(raw.toString());
    else
        return raw;
    // Runs after the panel is inserted, so the filter sees the panel's markup as well.
    return m_linkEnabled ? disableNavigatorLinks(page, m_linkEnabled) : page;
}

TFormNavigator::TFormNavigator(const QString& startPage, QWidget* parent, NavigatorBrowser::LinkEnabled linkEnabled)
    : QWidget(parent), WebBrowser1(new NavigatorBrowser(this)), m_startPage(startPage)
{
    // Must precede setSource() below, which loads the page at once and would otherwise miss the
    // filter.
    WebBrowser1->setLinkEnabled(std::move(linkEnabled));
    setObjectName(QStringLiteral("FormNavigator"));
    setWindowTitle(QStringLiteral("导航窗口"));
    setAccessibleName(QStringLiteral("导航窗"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(WebBrowser1);
    WebBrowser1->setFrameShape(QFrame::NoFrame);
    // Stops the browser from following links itself; anchorClicked is still emitted and decides.
    WebBrowser1->setOpenLinks(false);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (!WebBrowser1BeforeNavigate2(url))
            followLink(url);
    });

    if (QFileInfo::exists(startPage)) {
        WebBrowser1->setSource(QUrl::fromLocalFile(startPage));
    } else {
        // setHtml() leaves the source empty, which is how refresh() knows there is nothing to
        // reload.
        WebBrowser1->setHtml(QStringLiteral("<p style='margin:24px;color:#666'>找不到导航页面[%1]。</p>")
                                 .arg(startPage.toHtmlEscaped()));
    }
}

void TFormNavigator::refresh()
{
    if (!WebBrowser1->source().isEmpty())
        WebBrowser1->reload();
}

bool TFormNavigator::WebBrowser1BeforeNavigate2(const QUrl& address)
{
    const std::optional<int> code = navigatorLinkCode(address.toString());
    if (!code)
        return false;
    const QString item = navigatorItem(*code);
    // A code without a menu item emits nothing, yet the click still counts as handled.
    if (!item.isEmpty())
        Q_EMIT menuItemRequested(item);
    return true;
}

void TFormNavigator::followLink(const QUrl& address)
{
    const QUrl target = WebBrowser1->source().resolved(address);
    if (target.isLocalFile() || target.scheme().isEmpty())
        WebBrowser1->setSource(target);
    else
        QDesktopServices::openUrl(target);
}

} // namespace lc::shell
