#pragma once

#include <QPushButton>

namespace lc::accountset {

// A push button of the account-set tool dialogs: named for tests, never the
// default button (Enter moves between inputs), wide enough for its caption.
inline QPushButton* dialogButton(QWidget* parent, const QString& caption, const QString& name)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumWidth(qMax(88, b->sizeHint().width() + 16));
    return b;
}

} // namespace lc::accountset
