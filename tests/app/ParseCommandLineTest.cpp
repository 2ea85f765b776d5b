// Reading whole command lines: each case lists what differs from the defaults.
#include <gtest/gtest.h>

#include <string>

#include "SettingsText.h"
#include "app/CommandLine.h"

namespace {

using Change = void (*)(UpdateSettings&);

struct ParseCase {
  const char* pszLine;
  Change change;  // applied to the defaults to give the expected settings
};

void Nothing(UpdateSettings&) {}

void ExpectParsed(const ParseCase& c) {
  UpdateSettings expected;
  c.change(expected);
  EXPECT_EQ(SettingsText(ParseCommandLine(c.pszLine)), SettingsText(expected)) << "command line: [" << c.pszLine << "]";
}

TEST(ParseCommandLineTest, EmptyLineGivesDefaults) {
  const UpdateSettings s = ParseCommandLine("");
  EXPECT_EQ(SettingsText(s),
            "skip=0 row=-1 baud=1 brenzel=0 even=0 stop=0 lumatra=0 dspavr=0 mega128=0 adr16=0 "
            "jsp=0 7F200101 addr=AA to=1 console=0 help=0 trace=[]");
}

TEST(ParseCommandLineTest, PortAndDiscovery) {
  const ParseCase cases[] = {
      {"-com3", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE, s.nPortRow = 2; }},
      {"-com7", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE, s.nPortRow = 6; }},
      {"-COM3", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE, s.nPortRow = 2; }},
      {"-com0", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE; }},
      {"-com12", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE, s.nPortRow = 0; }},
      {"-com2 -com4", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE, s.nPortRow = 3; }},
      {"-NRC", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE; }},
      {"-nrc", [](UpdateSettings& s) { s.bSkipDiscovery = TRUE; }},
      {"-com", Nothing},
      {"-comX", Nothing},
      {"-co3", Nothing},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(ParseCommandLineTest, WordOptions) {
  const ParseCase cases[] = {
      {"-B", [](UpdateSettings& s) { s.bBaudSwitch = FALSE; }},
      {"/b", [](UpdateSettings& s) { s.bBaudSwitch = FALSE; }},
      {"-Bx", Nothing},
      {"/EVEN", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
      {"-even", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
      {"-Even", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
      {"even", Nothing},
      {"-evenX", Nothing},
      {"--even", Nothing},
      {"-", Nothing},
      {"/", Nothing},
      {"-brenzel -stopbit -lumatra -dspavr -mega128",
       [](UpdateSettings& s) { s.bBrenzel = s.bStopBit = s.bLumatra = s.bDspAvr = s.bMega128 = TRUE; }},
      {"-BRENZEL -StopBit", [](UpdateSettings& s) { s.bBrenzel = s.bStopBit = TRUE; }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(ParseCommandLineTest, ConsoleIsWholeNameOnlyAndChangesNothingElse) {
  const ParseCase cases[] = {
      {"-console", [](UpdateSettings& s) { s.bConsole = TRUE; }},
      {"-CONSOLE", [](UpdateSettings& s) { s.bConsole = TRUE; }},
      {"-consoleX", Nothing},
      {"-con", Nothing},
      {"-console -com3 -even",
       [](UpdateSettings& s) { s.bConsole = s.bSkipDiscovery = s.bEvenParity = TRUE, s.nPortRow = 2; }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

// -version came later than the update's options: it must take no name that
// one of them already reads.
TEST(ParseCommandLineTest, VersionIsWholeNameOnlyAndChangesNothingElse) {
  const ParseCase cases[] = {
      {"-version", [](UpdateSettings& s) { s.bVersion = TRUE; }},
      {"/VERSION", [](UpdateSettings& s) { s.bVersion = TRUE; }},
      {"-versions", Nothing},
      {"-v", Nothing},
      {"-version -com3 -TO2",
       [](UpdateSettings& s) { s.bVersion = s.bSkipDiscovery = TRUE, s.nPortRow = 2, s.nTimeoutFactor = 2; }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

// Help and trace run beside the update's own options and change none of them.
TEST(ParseCommandLineTest, HelpAndTrace) {
  const ParseCase cases[] = {
      {"-help", [](UpdateSettings& s) { s.bHelp = TRUE; }},
      {"/HELP", [](UpdateSettings& s) { s.bHelp = TRUE; }},
      {"-?", [](UpdateSettings& s) { s.bHelp = TRUE; }},
      {"/?", [](UpdateSettings& s) { s.bHelp = TRUE; }},
      {"-h", [](UpdateSettings& s) { s.bHelp = TRUE; }},
      {"--help", [](UpdateSettings& s) { s.bHelp = TRUE; }},
      {"--HELP", [](UpdateSettings& s) { s.bHelp = TRUE; }},
      {"-helpme", Nothing},
      {"-trace=/tmp/k.log -com2",
       [](UpdateSettings& s) { s.strTraceFile = "/tmp/k.log", s.bSkipDiscovery = TRUE, s.nPortRow = 1; }},
      {"-TRACE=Mixed Case.txt", [](UpdateSettings& s) { s.strTraceFile = "Mixed"; }},
      {"\"-trace=/a b/c.log\" -even", [](UpdateSettings& s) { s.strTraceFile = "/a b/c.log", s.bEvenParity = TRUE; }},
      {"-trace", [](UpdateSettings& s) { s.strBadOption = "bad"; }},
      {"-trace= -B", [](UpdateSettings& s) { s.bBaudSwitch = FALSE, s.strBadOption = "bad"; }},
      // A later name wins, as with every option.
      {"-trace=a -trace=b", [](UpdateSettings& s) { s.strTraceFile = std::string("b"); }},  // GCC 12 -O3: -Wrestrict
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

// The program's own options never fail silently: a wrong form is refused
// with the right one named, and the first wrong one is what the user hears.
// The original options and names that only begin like ours stay as they were.
TEST(ParseCommandLineTest, OwnOptionsInAWrongFormNameTheRightOne) {
  struct Case {
    const char* pszLine;
    const char* pszTold;  // part of the text; null: no refusal
  };
  const Case cases[] = {
      {"-log /tmp/x.csv", "write -log=FILE"},
      {"\"-log /tmp/x.csv\"", "write -log=FILE"},
      {"-log", "write -log=FILE"},
      {"-log:x.csv", "write -log=FILE"},
      {"-log=", "-log= names no FILE"},
      {"-trace=", "-trace= names no FILE"},
      {"/TRACE", "write -trace=FILE"},
      {"-station", "write -station=NAME"},
      {"-operator=", "write -operator=NAME"},
      {"-ports=all", "-ports takes no value"},
      {"-version:2", "-version takes no value"},
      {"--log x.csv", "write -log=FILE"},
      {"-log -trace", "-log needs"},  // the first one
      {"-com3 -even -log=a.csv -station=S1", nullptr},
      {"-logfile=a.csv", nullptr},
      {"-tracer", nullptr},
      {"-versions", nullptr},
      {"--even --com3", nullptr},
      {"-TO -AD -jsp", nullptr},
  };
  for (const Case& c : cases) {
    const std::string told = ParseCommandLine(c.pszLine).strBadOption;
    if (c.pszTold == nullptr) {
      EXPECT_EQ(told, "") << c.pszLine;
    } else {
      EXPECT_NE(told.find(c.pszTold), std::string::npos) << c.pszLine << ": " << told;
    }
  }
}

// The other programs' double dash reaches the program's own options only.
TEST(ParseCommandLineTest, DoubleDashFormsOfOwnOptions) {
  const ParseCase cases[] = {
      {"--log=a.csv --station=L2 --operator=jd",
       [](UpdateSettings& s) { s.strLogFile = "a.csv", s.strStation = "L2", s.strOperator = "jd"; }},
      {"--trace=t.txt --console", [](UpdateSettings& s) { s.strTraceFile = "t.txt", s.bConsole = TRUE; }},
      {"--version --ports", [](UpdateSettings& s) { s.bVersion = s.bListPorts = TRUE; }},
      {"--B --NRC --com3", Nothing},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

// -com12 keeps reading one digit; what was typed is kept for the notice.
TEST(ParseCommandLineTest, ComWithMoreDigitsIsKeptAsTyped) {
  const struct {
    const char* pszLine;
    int nRow;
    const char* pszTyped;
  } cases[] = {
      {"-com12", 0, "com12"}, {"-COM123x", 0, "COM123"}, {"-com3", 2, ""}, {"-com12 -com4", 3, ""}, {"-com1x", 0, ""},
  };
  for (const auto& c : cases) {
    const UpdateSettings s = ParseCommandLine(c.pszLine);
    EXPECT_EQ(s.nPortRow, c.nRow) << c.pszLine;
    EXPECT_EQ(s.strComTyped, c.pszTyped) << c.pszLine;
  }
}

// A file name that filled the token buffer may be cut: no trace goes to a
// file the user did not name.
TEST(ParseCommandLineTest, TraceFileNameThatMayBeCutIsRefused) {
  const std::string fits = "-trace=" + std::string(TOKEN_BUFFER_SIZE - 9, 'f');
  EXPECT_EQ(ParseCommandLine(fits.c_str()).strTraceFile.size(), static_cast<std::size_t>(TOKEN_BUFFER_SIZE - 9));
  for (const std::size_t nExtra : {0U, 1U, 40U}) {
    const std::string cut = "-trace=" + std::string(TOKEN_BUFFER_SIZE - 8 + nExtra, 'f');
    const UpdateSettings s = ParseCommandLine(cut.c_str());
    EXPECT_TRUE(s.strTraceFile.empty()) << nExtra;
    EXPECT_TRUE(s.bTraceCut) << nExtra;
  }
}

TEST(ParseCommandLineTest, TimeoutFactor) {
  const ParseCase cases[] = {
      {"-TO3", [](UpdateSettings& s) { s.nTimeoutFactor = 3; }},
      {"-to9", [](UpdateSettings& s) { s.nTimeoutFactor = 9; }},
      {"-TO0", [](UpdateSettings& s) { s.nTimeoutFactor = 1; }},
      {"-TO25", [](UpdateSettings& s) { s.nTimeoutFactor = 2; }},
      {"-TO", Nothing},
      {"-TOx", Nothing},
      {"-TO3 -TO", [](UpdateSettings& s) { s.nTimeoutFactor = 3; }},
      {"-TO3 -TOx7", [](UpdateSettings& s) { s.nTimeoutFactor = 3; }},
      {"-TO3 -TO0", [](UpdateSettings& s) { s.nTimeoutFactor = 1; }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(ParseCommandLineTest, JspBytesChangeOnlyWithEightHexDigits) {
  const ParseCase cases[] = {
      {"-jsp", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      {"-jsp0A0B0C0D",
       [](UpdateSettings& s) {
         s.bJsp = TRUE, s.jspBytes = {0x0A, 0x0B, 0x0C, 0x0D};
       }},
      {"-JSPfe80a0b1",
       [](UpdateSettings& s) {
         s.bJsp = TRUE, s.jspBytes = {0xFE, 0x80, 0xA0, 0xB1};
       }},
      {"-jsp0a0b0c0d",
       [](UpdateSettings& s) {
         s.bJsp = TRUE, s.jspBytes = {0x0A, 0x0B, 0x0C, 0x0D};
       }},
      // Wrong length or a non-hex digit anywhere: no byte changes.
      {"-jsp0A0B0C", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      {"-jsp0A0B0C0D0E", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      {"-jsp0A0B0CZZ", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      {"-jspZZ0B0C0D", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      {"-jsp+A0B0C0D", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      {"-jsp0x0B0C0D", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      {"-jsp 0A0B0C0D", [](UpdateSettings& s) { s.bJsp = TRUE; }},
      // A later jsp option without valid bytes keeps the earlier ones.
      {"-jsp0A0B0C0D -jsp",
       [](UpdateSettings& s) {
         s.bJsp = TRUE, s.jspBytes = {0x0A, 0x0B, 0x0C, 0x0D};
       }},
      {"-jsp0A0B0C0D -jsp1122ZZ44",
       [](UpdateSettings& s) {
         s.bJsp = TRUE, s.jspBytes = {0x0A, 0x0B, 0x0C, 0x0D};
       }},
      {"-jsp0A0B0C0D -jsp11223344",
       [](UpdateSettings& s) {
         s.bJsp = TRUE, s.jspBytes = {0x11, 0x22, 0x33, 0x44};
       }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(ParseCommandLineTest, AddressCharactersAndAdr16) {
  const ParseCase cases[] = {
      {"-ADx9", [](UpdateSettings& s) { s.cAddr1 = 'x', s.cAddr2 = '9'; }},
      {"-ad12", [](UpdateSettings& s) { s.cAddr1 = '1', s.cAddr2 = '2'; }},
      {"-ADxyz", [](UpdateSettings& s) { s.cAddr1 = 'x', s.cAddr2 = 'y'; }},
      {"-AD", Nothing},
      {"-ADx", Nothing},
      {"-ADx9 -ADy", [](UpdateSettings& s) { s.cAddr1 = 'x', s.cAddr2 = '9'; }},
      {"-adr16", [](UpdateSettings& s) { s.bAdr16 = TRUE; }},
      {"-ADR16", [](UpdateSettings& s) { s.bAdr16 = TRUE; }},
      {"-ADR1", [](UpdateSettings& s) { s.cAddr1 = 'R', s.cAddr2 = '1'; }},
      {"-adr16x", [](UpdateSettings& s) { s.cAddr1 = 'r', s.cAddr2 = '1'; }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(ParseCommandLineTest, QuotesAndSeparators) {
  const ParseCase cases[] = {
      {"\"-even\"", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
      {"\"-even", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
      {"\"-even\" -B", [](UpdateSettings& s) { s.bEvenParity = TRUE, s.bBaudSwitch = FALSE; }},
      // The next token may start right after the closing quote.
      {"\"-even\"-B", [](UpdateSettings& s) { s.bEvenParity = TRUE, s.bBaudSwitch = FALSE; }},
      // An empty pair does not end the token: it is "-even, which is no option.
      {"\"\"-even\"", Nothing},
      {"\"\"-even\" -B", [](UpdateSettings& s) { s.bBaudSwitch = FALSE; }},
      {"\"-even -B\"", Nothing},
      {"-even  -B", [](UpdateSettings& s) { s.bEvenParity = TRUE, s.bBaudSwitch = FALSE; }},
      {"-even -B ", [](UpdateSettings& s) { s.bEvenParity = TRUE, s.bBaudSwitch = FALSE; }},
      {"-even\t-B", Nothing},
      {"x -even", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(ParseCommandLineTest, FirstCharacterDecidesWhetherAnythingIsRead) {
  const ParseCase cases[] = {
      {" -even", Nothing},
      {"\t-even", Nothing},
      {"\x01 -even", Nothing},
      {"\x80 -even", Nothing},
      {"\xFF -even", Nothing},
      {"\xC3\xA4 -even", Nothing},
      {"! -even", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
      {"\x7F -even", [](UpdateSettings& s) { s.bEvenParity = TRUE; }},
  };
  for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(ParseCommandLineTest, ParsingGoesOnAfterAnOverlongToken) {
  const std::string longOption = "-" + std::string(299, 'x');
  EXPECT_EQ(ParseCommandLine((longOption + " -even").c_str()).bEvenParity, TRUE);
  const std::string longQuoted = "\"" + longOption + "\"";
  EXPECT_EQ(ParseCommandLine((longQuoted + " -B").c_str()).bBaudSwitch, FALSE);
  // Cut to 259 characters, the token still reads as an address option.
  const std::string longAddress = "-ADq7" + std::string(295, 'z');
  const UpdateSettings s = ParseCommandLine((longAddress + " -com5").c_str());
  EXPECT_EQ(s.cAddr1, 'q');
  EXPECT_EQ(s.cAddr2, '7');
  EXPECT_EQ(s.nPortRow, 4);
}

}  // namespace
