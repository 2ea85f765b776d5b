// Reading the command line into the update settings.
#include "app/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ascii/Ascii.h"

namespace {

constexpr char BLANK = ' ';
constexpr char QUOTE = '"';

// True when pszName starts with pszPrefix, letter case ignored.
bool StartsWithNoCase(const char* pszName, const char* pszPrefix) {
  for (; *pszPrefix != '\0'; ++pszName, ++pszPrefix) {
    if (*pszName == '\0' || !SameLetterNoCase(*pszName, *pszPrefix)) {
      return false;
    }
  }
  return true;
}

// Options that are a single word and switch one flag on (or, for "B", off).
struct WordOption {
  const char* pszWord;
  BOOL UpdateSettings::*pFlag;
  BOOL value;
};

// The program's own switches.
constexpr WordOption WORD_OPTIONS_OWN[] = {
    {"console", &UpdateSettings::bConsole, TRUE}, {"help", &UpdateSettings::bHelp, TRUE},
    {"h", &UpdateSettings::bHelp, TRUE},          {"?", &UpdateSettings::bHelp, TRUE},
    {"ports", &UpdateSettings::bListPorts, TRUE}, {"version", &UpdateSettings::bVersion, TRUE},
};

// Those of them that a value after '=' may be mistaken for.
constexpr const char* OWN_SWITCHES[] = {"console", "help", "ports", "version"};

// Checked before the prefix options, so "adr16" never reaches the A-D test.
constexpr WordOption WORD_OPTIONS_FIRST[] = {
    {"NRC", &UpdateSettings::bSkipDiscovery, TRUE},
    {"B", &UpdateSettings::bBaudSwitch, FALSE},
};

constexpr WordOption WORD_OPTIONS_AFTER_COM[] = {
    {"brenzel", &UpdateSettings::bBrenzel, TRUE}, {"even", &UpdateSettings::bEvenParity, TRUE},
    {"stopbit", &UpdateSettings::bStopBit, TRUE}, {"lumatra", &UpdateSettings::bLumatra, TRUE},
    {"dspavr", &UpdateSettings::bDspAvr, TRUE},   {"mega128", &UpdateSettings::bMega128, TRUE},
    {"adr16", &UpdateSettings::bAdr16, TRUE},
};

template <std::size_t N>
bool ApplyWordOption(const WordOption (&options)[N], const char* pszName, UpdateSettings& settings) {
  for (const WordOption& option : options) {
    if (EqualsNoCase(pszName, option.pszWord)) {
      settings.*option.pFlag = option.value;
      return true;
    }
  }
  return false;
}

// The first wrong form is the one the user is told of.
void NoteBadOption(UpdateSettings& settings, const std::string& text) {
  if (settings.strBadOption.empty()) settings.strBadOption = text;
}

// The program's own options that take a value, as NAME=VALUE.
struct ValueOption {
  const char* pszWord;
  const char* pszWhat;  // what the value is, as the right form names it
  std::string UpdateSettings::*pValue;
  BOOL UpdateSettings::*pCut;  // a name that may have lost its end; null: refused as too long
};

constexpr ValueOption VALUE_OPTIONS[] = {
    {"trace", "FILE", &UpdateSettings::strTraceFile, &UpdateSettings::bTraceCut},
    {"log", "FILE", &UpdateSettings::strLogFile, &UpdateSettings::bLogCut},
    {"station", "NAME", &UpdateSettings::strStation, nullptr},
    {"operator", "NAME", &UpdateSettings::strOperator, nullptr},
};

// "log=FILE" and its kind. A value that filled the whole token buffer may
// have lost its end, and a trace or a log must not go to another file. A
// name that only begins so ("logfile") is not ours and stays ignored.
bool ApplyValueOption(const ValueOption& option, const char* pszName, UpdateSettings& settings) {
  if (!StartsWithNoCase(pszName, option.pszWord)) return false;
  const char* pszRest = pszName + std::strlen(option.pszWord);
  const std::string word = std::string("-") + option.pszWord;
  const std::string form = word + "=" + option.pszWhat;
  if (*pszRest == '\0' || *pszRest == BLANK || *pszRest == ':') {
    NoteBadOption(settings, word + " needs its " + option.pszWhat + " after '=' without a blank: write " + form + ".");
    return true;
  }
  if (*pszRest != '=') return false;
  const char* pszValue = pszRest + 1;
  if (*pszValue == '\0') {
    NoteBadOption(settings, word + "= names no " + option.pszWhat + ": write " + form + ".");
    return true;
  }
  // The token held a leading '-' or '/' and its terminator besides the name.
  const bool bCut = std::strlen(pszName) >= static_cast<std::size_t>(TOKEN_BUFFER_SIZE - 2);
  if (option.pCut != nullptr) {
    settings.*option.pCut = bCut ? TRUE : FALSE;
  } else if (bCut) {
    NoteBadOption(settings, "the " + std::string(option.pszWhat) + " of " + word + " is too long.");
    return true;
  }
  settings.*option.pValue = bCut ? std::string() : std::string(pszValue);
  return true;
}

// "ports=x" and its kind: the program's own switches take no value.
bool ApplyOwnSwitchWithValue(const char* pszName, UpdateSettings& settings) {
  for (const char* pszWord : OWN_SWITCHES) {
    if (!StartsWithNoCase(pszName, pszWord)) continue;
    const char c = pszName[std::strlen(pszWord)];
    if (c != '=' && c != ':' && c != BLANK) continue;
    NoteBadOption(settings, std::string("-") + pszWord + " takes no value: write -" + pszWord + ".");
    return true;
  }
  return false;
}

// The program's own options; true when the name was one of them, right or
// wrong.
bool ApplyOwnOption(const char* pszName, UpdateSettings& settings) {
  if (ApplyWordOption(WORD_OPTIONS_OWN, pszName, settings)) return true;
  for (const ValueOption& option : VALUE_OPTIONS) {
    if (ApplyValueOption(option, pszName, settings)) return true;
  }
  return ApplyOwnSwitchWithValue(pszName, settings);
}

// "comN": only the single digit N is read, so com12 means row 0.
bool ApplyComOption(const char* pszName, UpdateSettings& settings) {
  if (!StartsWithNoCase(pszName, "com") || !IsAsciiDigit(pszName[3])) {
    return false;
  }
  settings.bSkipDiscovery = TRUE;
  settings.nPortRow = pszName[3] - '0' - 1;
  // The user meant another port than the one the first digit gives.
  std::size_t nDigits = 1;
  while (IsAsciiDigit(pszName[3 + nDigits])) ++nDigits;
  settings.strComTyped = nDigits > 1 ? std::string(pszName, 3 + nDigits) : std::string();
  return true;
}

// "ADxy": the two address characters are kept as typed.
void ApplyAddressOption(const char* pszName, UpdateSettings& settings) {
  if (pszName[2] != '\0' && pszName[3] != '\0') {
    settings.cAddr1 = pszName[2];
    settings.cAddr2 = pszName[3];
  }
}

// "TOn": a factor of 0 would mean no waiting at all, so it counts as 1.
void ApplyTimeoutOption(const char* pszName, UpdateSettings& settings) {
  if (IsAsciiDigit(pszName[2])) {
    const int factor = pszName[2] - '0';
    settings.nTimeoutFactor = factor == 0 ? 1 : factor;
  }
}

using JspBytes = decltype(UpdateSettings::jspBytes);

// "jspHHHHHHHH": the bytes change only when all eight hex digits are there,
// never partly.
void ApplyJspOption(const char* pszName, UpdateSettings& settings) {
  constexpr std::size_t PREFIX_LENGTH = 3;
  constexpr std::size_t DIGIT_COUNT = 2 * std::tuple_size_v<JspBytes>;
  settings.bJsp = TRUE;
  if (std::strlen(pszName) != PREFIX_LENGTH + DIGIT_COUNT) {
    return;
  }
  const char* pszDigits = pszName + PREFIX_LENGTH;
  JspBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigitValue(pszDigits[2 * i]);
    const int low = HexDigitValue(pszDigits[2 * i + 1]);
    if (high < 0 || low < 0) {
      return;
    }
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  settings.jspBytes = bytes;
}

// Blanks, control characters and bytes above 0x7F cannot start an option.
bool StartsParsableText(const char* pszText) {
  const auto first = static_cast<unsigned char>(pszText[0]);
  return first >= 0x21 && first <= 0x7F;
}

void EvaluateToken(const char* pszToken, UpdateSettings& settings) {
  if (pszToken[0] == '-' || pszToken[0] == '/') {
    EvaluateOption(pszToken + 1, settings);
  }
}

}  // namespace

int SplitToken(const char* pszText, char* pszToken) {
  int start = 0;
  int end = 0;
  if (pszText[0] == QUOTE) {
    start = 1;
    // The first character after the opening quote always belongs to the
    // token, even a second quote.
    end = pszText[1] == '\0' ? 1 : 2;
    while (pszText[end] != '\0' && pszText[end] != QUOTE) {
      ++end;
    }
  } else {
    while (pszText[end] != '\0' && pszText[end] != BLANK) {
      ++end;
    }
  }
  int copied = end - start;
  if (copied > TOKEN_BUFFER_SIZE - 1) {
    copied = TOKEN_BUFFER_SIZE - 1;
  }
  std::memcpy(pszToken, pszText + start, static_cast<std::size_t>(copied));
  pszToken[copied] = '\0';
  return end;
}

void EvaluateOption(const char* pszName, UpdateSettings& settings) {
  // "--help", "--log=FILE": the program's own options also in the form
  // other programs use; the original options keep their one dash.
  if (pszName[0] == '-') {
    if (ApplyOwnOption(pszName + 1, settings)) return;
  }
  if (ApplyOwnOption(pszName, settings) || ApplyWordOption(WORD_OPTIONS_FIRST, pszName, settings) ||
      ApplyComOption(pszName, settings) || ApplyWordOption(WORD_OPTIONS_AFTER_COM, pszName, settings)) {
    return;
  }
  if (StartsWithNoCase(pszName, "AD")) {
    ApplyAddressOption(pszName, settings);
  } else if (StartsWithNoCase(pszName, "TO")) {
    ApplyTimeoutOption(pszName, settings);
  } else if (StartsWithNoCase(pszName, "jsp")) {
    ApplyJspOption(pszName, settings);
  }
}

UpdateSettings ParseCommandLine(const char* pszCommandLine) {
  UpdateSettings settings;
  if (pszCommandLine == nullptr || !StartsParsableText(pszCommandLine)) {
    return settings;
  }
  char token[TOKEN_BUFFER_SIZE];
  const char* pszPos = pszCommandLine;
  for (;;) {
    if (*pszPos != BLANK) {
      pszPos += SplitToken(pszPos, token);
      EvaluateToken(token, settings);
    }
    // pszPos is on a blank, a closing quote or the end; step over it.
    if (pszPos[0] == '\0' || pszPos[1] == '\0') {
      return settings;
    }
    ++pszPos;
  }
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    const char* pszArg = argv[i];
    // An empty argument carries no option, and as "" it would swallow the
    // rest of the line into one quoted token.
    if (pszArg == nullptr || pszArg[0] == '\0') {
      continue;
    }
    if (!text.empty()) {
      text += BLANK;
    }
    // Quoting keeps an argument the shell gave as one piece a single token.
    const bool quote = std::strchr(pszArg, BLANK) != nullptr;
    if (quote) {
      text += QUOTE;
    }
    text += pszArg;
    if (quote) {
      text += QUOTE;
    }
  }
  return text;
}

const char* UnquotableArgument(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // Wrapped in quotes for its blank, the argument would end at its own quote.
    const char* pszArg = argv[i];
    if (pszArg != nullptr && std::strchr(pszArg, BLANK) != nullptr && std::strchr(pszArg, QUOTE) != nullptr) {
      return pszArg;
    }
  }
  return nullptr;
}
