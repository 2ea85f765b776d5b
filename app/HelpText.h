// What -help prints: one line per option, then the exit statuses.
#pragma once

const char* HelpText();
