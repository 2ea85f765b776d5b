// The port chooser, dialog 142, as a modal dialog of the system.
#pragma once

#include <string>
#include <vector>

// Lets the user pick one of entries, nSel preselected (-1, or an index past
// the end: none); the chosen index, or -1 when the user cancelled. OK
// without a choice warns and keeps the dialog open.
int RunPortChooser(void* hOwner, const std::vector<std::string>& entries, int nSel);
