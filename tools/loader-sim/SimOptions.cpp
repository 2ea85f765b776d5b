#include "tools/loader-sim/SimOptions.h"

#include <charconv>
#include <functional>
#include <map>

namespace loadersim {

namespace {

constexpr std::string_view USAGE =
    "usage: kelvora-loader-sim --com-dir DIR --com N [options]\n"
    "       kelvora-loader-sim --listen rfc2217://127.0.0.1:PORT [options]\n"
    "Puts an emulated device loader on a pseudo-terminal, linked as DIR/comN, for\n"
    "  KELVORA_COM_DIR=DIR kelvora-update -comN\n"
    "or behind a serial device server on this machine's loopback, one client at a\n"
    "time, for a port whose address is the one printed (\"listening on ...\").\n"
    "Runs until the program closes the line after writing the device (or the device\n"
    "left its loader), or until SIGINT or SIGTERM; then prints its verdict.\n"
    "\n"
    "  --com-dir DIR         directory for the comN link (must exist)\n"
    "  --com N               port number, 1 to 6 (as -comN of the updater)\n"
    "  --listen ADDRESS      serve the line on the network instead: rfc2217://HOST:PORT\n"
    "                        (RFC 2217: the program sets speed, framing, RTS and DTR, and\n"
    "                        purges) or tcp://HOST:PORT (bytes only; the port keeps the\n"
    "                        device's speed); HOST 127.0.0.1 or [::1]; PORT 0 picks a free one\n"
    "  --listen-file FILE    write the address with the port picked to FILE, one line\n"
    "  --refuse-com-port-option  RFC 2217: refuse the option; the port keeps its settings\n"
    "  --drop-connection-after-bytes N  close the connection once N bytes reached the\n"
    "                        device (once per run)\n"
    "  --expect FILE.hex     the release the flash should hold (Intel HEX)\n"
    "  --expect-table FILE   the release as a table of records (AAAA: VV VV ...): records and\n"
    "                        blocks must carry exactly its values (instead of --expect)\n"
    "  --expect-match        exit status 0 only when the flash holds it\n"
    "  --flash-out FILE      write the 64 KiB flash to FILE at the end\n"
    "  --turnaround          at the end, the program's time from an answer's last byte\n"
    "                        to the next request's first byte (median, 10th and 90th percentile)\n"
    "device:\n"
    "  --family binary|text  device family (default binary)\n"
    "  --brenzel             text: wake-up with ACK, sequence, 0xFE\n"
    "  --lumatra             binary: 38400 baud, wake-up with ACK, ACK, 42 C2 03\n"
    "  --dspavr              binary: take the second address character in place of '.'\n"
    "  --adr16               binary: blocks with address bit 15 (command 0x0E)\n"
    "  --address XY          two address characters (default AA)\n"
    "  --class B8,B9         binary: bytes 8 and 9 of the information answer, hex (default 1A,20)\n"
    "  --text-class TEXT     text: answer code to :020000050000 (default 58)\n"
    "  --answer-0702 TEXT    text: answer code to :020000050702, or none (default C0)\n"
    "  --range LO-HI         reserved range, hex (default FC00-FFFF); records and blocks\n"
    "                        into it are refused; LO above HI wraps round past FFFF\n"
    "  --range-reply TEXT    text: the whole range reply instead (e.g. 00FC0 for a short one)\n"
    "  --version TEXT        text: answer to v1; v gets the date after F<d> (default F3250301)\n"
    "  --nak-greeting N      text: answer the first N greetings with a lone NAK\n"
    "  --nak-version N       text: answer the first N version requests with a lone NAK\n"
    "  --ignore-version N    text: then leave N version requests unanswered\n"
    "  --refuse-version N    text: then answer N version requests without a date (refused)\n"
    "  --power-on-ms N       silent for N ms from the start (default 0)\n"
    "  --wake-on-rts         and silent until RTS drops and rises again (a network line\n"
    "                        carries RTS; a pseudo-terminal does not)\n"
    "  --info-fill XX        binary: bytes 10 to 14 of the information answer, hex (default 00)\n"
    "  --answer-ms N         time to answer a request (default 2)\n"
    "  --baud N              the device's starting speed (default 9600, 38400 with --lumatra)\n"
    "  --parity none|even    the device's parity (a pseudo-terminal does not carry it)\n"
    "  --pace                every byte takes its time at the line's speed\n"
    "  --seed N              seed of the faults (default 1)\n"
    "faults (RATE from 0 to 1):\n"
    "  --flip-in RATE, --flip-out RATE   bytes with a flipped bit, to / from the device\n"
    "  --lose-in RATE, --lose-out RATE   bytes lost, to / from the device\n"
    "  --damage RATE         request frames damaged on the way (dropped by the frame check)\n"
    "  --refuse RATE         records and blocks refused\n"
    "  --refuse-at N[,N...]  these records or blocks refused (counted from 0 as they arrive)\n"
    "  --late-ms N           every answer N ms late\n"
    "  --late-random-ms N    and up to N ms more, drawn per answer\n"
    "  --late-writes-only    only answers to records and blocks are late (a flash busy writing)\n"
    "  --late-share RATE     only this share of answers is late (default 1)\n"
    "  --speed-ack-lost-byte N  byte N of the acknowledgement of a speed switch is lost\n"
    "  --no-checksum-answer  text: the checksum request goes unanswered, as on older loaders\n"
    "  --double RATE         answers sent twice\n"
    "  --silent-from N       the device dies at request frame N (from 0)\n"
    "  --hang-up-at N        the line hangs up when record or block N arrives\n"
    "connect:\n"
    "  --greeting-is-range   text: \"L\" is answered with the range from the start\n"
    "  --version-counter     text: two digits after the version, one more each answer\n"
    "  --late-first KIND=MS  the first answer of a kind MS ms later: greeting, version,\n"
    "                        range, class (text :020000050000, binary information),\n"
    "                        speed (N<d>) or hello; may be given more than once\n"
    "  --double-connect RATE answers to the greeting, version, range, hello and\n"
    "                        information requests sent twice\n"
    "  --wake-ack-once       brenzel, lumatra: each wake-up ACK goes out once, unrepeated\n"
    "  --lose-wake-reply N   the first N wake-up replies lost (lumatra: the second ACK;\n"
    "                        brenzel: the 0xFE)\n"
    "  --hang-up-at-end      text: the line hangs up when the end record arrives\n"
    "  --hang-up-at-ms N     the line hangs up N ms after the start, whatever runs then\n"
    "  --help                this text\n";

bool ParseInt(std::string_view text, long long& value, int nBase = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, nBase);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseRate(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 1;
}

bool ParseHexByte(std::string_view text, std::uint8_t& value) {
  long long n = 0;
  if (text.size() > 2 || !ParseInt(text, n, 16)) return false;
  value = static_cast<std::uint8_t>(n);
  return true;
}

bool ParseRange(std::string_view text, DeviceOptions& device) {
  const std::size_t dash = text.find('-');
  long long lo = 0;
  long long hi = 0;
  if (dash == std::string_view::npos || !ParseInt(text.substr(0, dash), lo, 16) ||
      !ParseInt(text.substr(dash + 1), hi, 16) || lo > 0xFFFF || hi > 0xFFFF) {
    return false;
  }
  device.nReservedLo = static_cast<std::uint16_t>(lo);
  device.nReservedHi = static_cast<std::uint16_t>(hi);
  return true;
}

bool ParseList(std::string_view text, std::vector<int>& list) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    long long n = 0;
    if (!ParseInt(text.substr(0, comma), n) || n < 0 || n > 1000000000) return false;
    list.push_back(static_cast<int>(n));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return !list.empty();
}

// Non-negative whole number up to a day's worth of milliseconds or a huge count.
template <class T>
bool ParseCount(std::string_view text, T& value, long long nMax = 86400000) {
  long long n = 0;
  if (!ParseInt(text, n) || n < 0 || n > nMax) return false;
  value = static_cast<T>(n);
  return true;
}

// A reply text the device can frame: printable, not too long.
bool IsReplyText(std::string_view text) {
  if (text.size() > 100) return false;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool IsPrintableAddress(std::string_view text) {
  return text.size() == 2 && text[0] > 0x20 && text[0] < 0x7F && text[1] > 0x20 && text[1] < 0x7F;
}

// KIND=MS for --late-first.
bool ParseLateFirst(std::string_view text, DeviceOptions::LateFirst& late) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view kind = text.substr(0, eq);
  std::int64_t* pMs = kind == "greeting"  ? &late.nGreetingMs
                      : kind == "version" ? &late.nVersionMs
                      : kind == "range"   ? &late.nRangeMs
                      : kind == "class"   ? &late.nClassMs
                      : kind == "speed"   ? &late.nSpeedMs
                      : kind == "hello"   ? &late.nHelloMs
                                          : nullptr;
  return pMs != nullptr && ParseCount(text.substr(eq + 1), *pMs);
}

using Setter = std::function<bool(SimOptions&, std::string_view)>;

const std::map<std::string_view, Setter>& ValueOptions() {
  static const std::map<std::string_view, Setter> options = {
      {"--com-dir", [](SimOptions& o, std::string_view v) { return !(o.strComDir = v).empty(); }},
      {"--com", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.nCom, 6) && o.nCom >= 1; }},
      // Taken before this table (its errors say more); here for "needs a value".
      {"--listen", [](SimOptions&, std::string_view) { return false; }},
      {"--listen-file", [](SimOptions& o, std::string_view v) { return !(o.strListenFile = v).empty(); }},
      {"--drop-connection-after-bytes",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.nDropAfterBytes, 1LL << 40); }},
      {"--info-fill", [](SimOptions& o, std::string_view v) { return ParseHexByte(v, o.device.nInfoFill); }},
      {"--expect", [](SimOptions& o, std::string_view v) { return !(o.strExpect = v).empty(); }},
      {"--expect-table", [](SimOptions& o, std::string_view v) { return !(o.strExpectTable = v).empty(); }},
      {"--flash-out", [](SimOptions& o, std::string_view v) { return !(o.strFlashOut = v).empty(); }},
      {"--family",
       [](SimOptions& o, std::string_view v) {
         o.device.family = v == "text" ? Family::Text : Family::Binary;
         return v == "text" || v == "binary";
       }},
      {"--address",
       [](SimOptions& o, std::string_view v) {
         if (!IsPrintableAddress(v)) return false;
         o.device.cAddr1 = v[0];
         o.device.cAddr2 = v[1];
         return true;
       }},
      {"--class",
       [](SimOptions& o, std::string_view v) {
         const std::size_t comma = v.find(',');
         return comma != std::string_view::npos && ParseHexByte(v.substr(0, comma), o.device.nClass8) &&
                ParseHexByte(v.substr(comma + 1), o.device.nClass9);
       }},
      {"--text-class",
       [](SimOptions& o, std::string_view v) { return IsReplyText(v) && !(o.device.strTextClass = v).empty(); }},
      {"--answer-0702",
       [](SimOptions& o, std::string_view v) {
         o.device.strAnswer0702 = v == "none" ? std::string_view() : v;
         return IsReplyText(v) && !v.empty();
       }},
      {"--range", [](SimOptions& o, std::string_view v) { return ParseRange(v, o.device); }},
      {"--range-reply",
       [](SimOptions& o, std::string_view v) { return IsReplyText(v) && !(o.device.strRangeReply = v).empty(); }},
      {"--nak-greeting", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nNakGreetings, 1000); }},
      {"--nak-version", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nNakVersions, 1000); }},
      {"--ignore-version",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nIgnoredVersions, 1000); }},
      {"--refuse-version",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nRefusedVersions, 1000); }},
      {"--version",
       [](SimOptions& o, std::string_view v) {
         return !v.empty() && v.size() <= 100 && !(o.device.strVersion = v).empty();
       }},
      {"--power-on-ms", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nPowerOnMs); }},
      {"--answer-ms", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nAnswerMs); }},
      {"--baud", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nBaud, 4000000); }},
      {"--parity",
       [](SimOptions& o, std::string_view v) {
         o.device.cParity = v == "even" ? 'E' : 'N';
         return v == "even" || v == "none";
       }},
      {"--seed", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nSeed, 1LL << 62); }},
      {"--flip-in", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dFlipIn); }},
      {"--flip-out", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dFlipOut); }},
      {"--lose-in", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dLoseIn); }},
      {"--lose-out", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dLoseOut); }},
      {"--damage", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dDamage); }},
      {"--refuse", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dRefuse); }},
      {"--refuse-at", [](SimOptions& o, std::string_view v) { return ParseList(v, o.device.faults.refuseAt); }},
      {"--late-ms", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.faults.nLateMs); }},
      {"--late-random-ms",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.faults.nLateRandomMs); }},
      {"--late-share", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dLateShare); }},
      {"--double", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.faults.dDouble); }},
      {"--silent-from",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.faults.nSilentFrom, 1000000000); }},
      {"--hang-up-at",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.faults.nHangUpAt, 1000000000); }},
      {"--late-first", [](SimOptions& o, std::string_view v) { return ParseLateFirst(v, o.device.lateFirst); }},
      {"--double-connect", [](SimOptions& o, std::string_view v) { return ParseRate(v, o.device.dDoubleConnect); }},
      {"--lose-wake-reply",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.nLostWakeReplies, 1000); }},
      // Lost lines.
      {"--hang-up-at-ms", [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.faults.nHangUpAtMs); }},
      {"--speed-ack-lost-byte",
       [](SimOptions& o, std::string_view v) { return ParseCount(v, o.device.faults.nSpeedAckLostByte, 100); }},
  };
  return options;
}

bool SetFlag(SimOptions& o, std::string_view name) {
  if (name == "--help") return o.bHelp = true;
  if (name == "--expect-match") return o.bExpectMatch = true;
  if (name == "--turnaround") return o.bTurnaround = true;
  if (name == "--brenzel") return o.device.bBrenzel = true;
  if (name == "--lumatra") return o.device.bLumatra = true;
  if (name == "--dspavr") return o.device.bDspAvr = true;
  if (name == "--adr16") return o.device.bAdr16 = true;
  if (name == "--pace") return o.device.bPace = true;
  if (name == "--wake-on-rts") return o.device.bWakeOnRts = true;
  if (name == "--refuse-com-port-option") return o.bRefuseComPort = true;
  if (name == "--late-writes-only") return o.device.faults.bLateWritesOnly = true;
  if (name == "--greeting-is-range") return o.device.bGreetingIsRange = true;
  if (name == "--version-counter") return o.device.bVersionCounter = true;
  if (name == "--wake-ack-once") return o.device.bWakeAckOnce = true;
  if (name == "--no-checksum-answer") return !(o.device.bChecksumAnswer = false);
  // Lost lines.
  if (name == "--hang-up-at-end") return o.device.faults.bHangUpAtEnd = true;
  return false;
}

// A pseudo-terminal or the network, and what goes only with one of them.
std::string CheckLine(const SimOptions& o) {
  const bool bPty = !o.strComDir.empty() || o.nCom != 0;
  if (o.bListen && bPty) return "--listen serves the line on the network: leave out --com-dir and --com";
  if (!o.bListen && (o.strComDir.empty() || o.nCom == 0)) return "--com-dir and --com (or --listen) are required";
  const bool bNetOnly = !o.strListenFile.empty() || o.bRefuseComPort || o.nDropAfterBytes >= 0 || o.device.bWakeOnRts;
  if (!o.bListen && bNetOnly) {
    return "--listen-file, --refuse-com-port-option, --drop-connection-after-bytes and --wake-on-rts go with "
           "--listen";
  }
  if (o.bRefuseComPort && o.listen.protocol != NetProtocol::Rfc2217) {
    return "--refuse-com-port-option goes with an rfc2217:// address";
  }
  return "";
}

std::string CheckFamily(const SimOptions& o) {
  const bool bText = o.device.family == Family::Text;
  if (o.device.bBrenzel && !bText) return "--brenzel is a text-family variant; add --family text";
  if ((o.device.bLumatra || o.device.bDspAvr || o.device.bAdr16) && bText) {
    return "--lumatra, --dspavr and --adr16 are binary-family variants";
  }
  return "";
}

}  // namespace

SimCommandLine ParseSimCommandLine(std::span<const std::string_view> args) {
  SimCommandLine result;
  SimOptions& o = result.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    if (SetFlag(o, name)) continue;
    if (name == "--listen" && i + 1 < args.size()) {
      // The address's own reason (not loopback, no port) says more than "bad value".
      o.bListen = ParseListenAddress(args[++i], o.listen, result.error);
      if (!o.bListen) return result;
      continue;
    }
    const auto found = ValueOptions().find(name);
    if (found == ValueOptions().end()) {
      result.error = "unknown option " + std::string(name);
      return result;
    }
    if (i + 1 >= args.size()) {
      result.error = std::string(name) + " needs a value";
      return result;
    }
    if (!found->second(o, args[++i])) {
      result.error = "bad value for " + std::string(name) + ": " + std::string(args[i]);
      return result;
    }
  }
  if (o.bHelp) return result;
  if (result.error = CheckLine(o); !result.error.empty()) {
    return result;
  }
  if (!o.strExpect.empty() && !o.strExpectTable.empty()) {
    result.error = "--expect and --expect-table are two ways to give one release: give one";
  } else if (o.bExpectMatch && o.strExpect.empty() && o.strExpectTable.empty()) {
    result.error = "--expect-match needs --expect FILE.hex or --expect-table FILE";
  } else {
    result.error = CheckFamily(o);
  }
  return result;
}

std::string_view SimUsage() { return USAGE; }

}  // namespace loadersim
