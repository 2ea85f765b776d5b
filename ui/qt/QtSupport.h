// Small helpers the Qt windows share: texts from the session, dialog units
// and the message box of the view.
#pragma once

#include <QRect>
#include <QString>
#include <string>

#include "platform/system/Types.h"
#include "res/DialogTemplates.h"

class QWidget;

QString ToQString(const std::string& text);

// The session's texts end their lines in "\r\n"; Qt wants "\n".
QString ToDisplayText(const std::string& text);

// A template rectangle in pixels.
QRect PixelRect(const dlg::Rect& rect);

// A modal message box as IUpdateView::MessageBox describes it; returns IDOK,
// IDCANCEL or IDRETRY.
int ShowMessageBox(QWidget* pParent, const std::string& text, const std::string& caption, UINT nType);
