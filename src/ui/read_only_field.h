#pragma once

#include <QLineEdit>
#include <QPalette>

// A field that shows a value the operator cannot change: read-only, and drawn on the window's
// background so that it does not look like an input.
inline void makeReadOnly(QLineEdit* edit) {
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
}
