#pragma once

#include <QTextBrowser>
#include <QWidget>

namespace lc::shell {

// The browser of the navigator page: reads the page as a local file (UTF-8,
// or GBK for older pages without a charset) and puts the navigator's panel
// into the page's element "onlineWaitor" as the page loads.
class NavigatorBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit NavigatorBrowser(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// The navigator page (caption "导航窗口"): the shop's work flow as a page
// from the program home's Navigator/index.htm. A link whose address
// contains "ShowForm" never navigates: its last four characters name a menu
// item, whose handler runs through the main window (menu rights apply there).
// The page lives on the main window's first tab and has no tab of its own.
class TFormNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TFormNavigator(const QString& startPage, QWidget* parent = nullptr);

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
