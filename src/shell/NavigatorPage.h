#pragma once

#include <QTextBrowser>
#include <QWidget>

#include <functional>

namespace lc::shell {

// The browser of the navigator page: reads the page as a local file (UTF-8,
// or GBK for older pages without a charset) and puts the navigator's panel
// into the page's element "onlineWaitor" as the page loads.
class NavigatorBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using LinkEnabled = std::function<bool(const QString& item)>;

    explicit NavigatorBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
    // Which menu items' links work; the others are drawn as grey text
    // (disableNavigatorLinks). Unset: every link of the table works.
    void setLinkEnabled(LinkEnabled enabled) { m_linkEnabled = std::move(enabled); }

private:
    LinkEnabled m_linkEnabled;
};

// The navigator page (caption "导航窗口"): the shop's work flow as a page
// from the program home's Navigator/index.htm. A link whose address
// contains "ShowForm" never navigates: its last four characters name a menu
// item, whose handler runs through the main window (menu rights apply there).
// The page lives on the main window's first tab and has no tab of its own.
class TFormNavigator : public QWidget {
    Q_OBJECT
public:
    // `linkEnabled` says which menu items' links work (the main window: its
    // menu item is enabled); the others are drawn greyed.
    explicit TFormNavigator(const QString& startPage, QWidget* parent = nullptr,
                            NavigatorBrowser::LinkEnabled linkEnabled = {});

    // Reads the page again (after the menu rights changed).
    void refresh();

    QTextBrowser* browser() const { return WebBrowser1; }
    QString startPage() const { return m_startPage; }

    // The link dispatch before a navigation: true when the navigation is
    // cancelled (a ShowForm address, whatever its code).
    bool WebBrowser1BeforeNavigate2(const QUrl& address);

Q_SIGNALS:
    // A ShowForm link named a menu item of the code table.
    void menuItemRequested(const QString& item);

private:
    void followLink(const QUrl& address);

    NavigatorBrowser* WebBrowser1;
    QString m_startPage;
};

} // namespace lc::shell
