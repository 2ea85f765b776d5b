// The serial devices that sysfs lists with hardware behind them: USB serial
// and ACM adapters, on-board UARTs that exist, Bluetooth serial ports.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>

#include "ascii/Ascii.h"
#include "ports/machine/SerialCandidates.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ATTRIBUTE_LIMIT = 256;  // bytes read of one sysfs attribute

std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char buffer[ATTRIBUTE_LIMIT] = {};
  if (in) in.read(buffer, sizeof buffer);
  const auto n = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
  return PrintableText(std::string(buffer, n));
}

bool IsBelow(const fs::path& dir, const fs::path& root) {
  const std::string d = dir.string();
  const std::string r = root.string() + "/";
  return d.size() > r.size() && d.compare(0, r.size(), r) == 0;
}

// The USB device a tty hangs below: the nearest directory with idVendor.
std::optional<fs::path> UsbDeviceOf(const fs::path& device, const fs::path& root) {
  std::error_code ec;
  for (fs::path dir = device; IsBelow(dir, root); dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) return dir;
  }
  return std::nullopt;
}

// "3" of ttyS3, or -1 for any other name.
int OnBoardIndex(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 4, "ttyS") != 0 || name.size() > 8) return -1;
  if (!std::all_of(name.begin() + 4, name.end(), IsAsciiDigit)) return -1;
  return std::stoi(name.substr(4));
}

std::string KeyName(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '_');
  return PrintableText(text);
}

bool Contains(const std::string& text, const std::string& part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), SameLetterNoCase) != text.end();
}

std::string UsbDescription(const std::string& manufacturer, const std::string& product) {
  if (product.empty()) return manufacturer.empty() ? "USB serial port" : manufacturer + " USB serial port";
  if (manufacturer.empty() || Contains(product, manufacturer)) return product;
  return manufacturer + " " + product;
}

// Vendor, product, serial number, interface and port: the same adapter keeps
// its identity in any socket; one without a serial number is told by its socket.
void DescribeUsb(SerialCandidate& c, const fs::path& device, const fs::path& usb) {
  const std::string vendor = ReadAttribute(usb / "idVendor");
  const std::string product = ReadAttribute(usb / "idProduct");
  const std::string serial = ReadAttribute(usb / "serial");
  const fs::path rel = device.lexically_relative(usb);
  const std::string iface = rel.empty() ? "" : ReadAttribute(usb / *rel.begin() / "bInterfaceNumber");
  const std::string portNumber = ReadAttribute(device / "port_number");
  c.info.kind = SerialKind::Usb;
  c.info.hardwareId = KeyName("VID_" + vendor + "&PID_" + product);
  c.description = UsbDescription(ReadAttribute(usb / "manufacturer"), ReadAttribute(usb / "product"));
  c.socket = PrintableText(usb.filename().string());
  c.info.identity =
      "usb:" + vendor + ":" + product + ":" + (serial.empty() ? "at=" + c.socket : "sn=" + serial) + ":if=" + iface;
  if (!portNumber.empty() && portNumber != "0") c.info.identity += ":port=" + portNumber;
}

enum class Uart { Present, Absent, Unknown };

bool IsNumber(const std::string& text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsAsciiDigit); }

// An on-board ttyS node exists for every slot the driver has; only one with
// a UART behind it is a port. The "type" attribute says so; failing that, a
// driver of its own bound to the device; only then is the port asked, since
// opening a UART moves the modem lines of whatever is attached.
Uart JudgeUart(const SerialPortSources& sources, const fs::path& ttyDir, const std::string& name) {
  const std::string type = ReadAttribute(ttyDir / "type");
  if (IsNumber(type)) return std::stoi(type.substr(0, 6)) != 0 ? Uart::Present : Uart::Absent;
  std::error_code ec;
  const std::string driver = fs::read_symlink(ttyDir / "device" / "driver", ec).filename().string();
  // The legacy table's slots and the serial core's port devices belong to these.
  if (!ec && driver != "serial8250" && driver != "port") return Uart::Present;
  if (!sources.uartType) return Uart::Unknown;
  const std::optional<int> asked = sources.uartType(sources.devDir + "/" + name);
  return asked && *asked != 0 ? Uart::Present : Uart::Absent;
}

std::optional<SerialCandidate> ReadTty(const SerialPortSources& sources, const fs::path& root, const fs::path& ttyDir) {
  const std::string name = ttyDir.filename().string();
  std::error_code ec;
  const fs::path device = fs::canonical(ttyDir / "device", ec);
  const bool bBluetooth = name.compare(0, 6, "rfcomm") == 0;
  if (ec && !bBluetooth) return std::nullopt;  // no hardware behind it

  SerialCandidate c;
  c.info.path = sources.devDir + "/" + name;
  c.info.instanceId = KeyName(name);
  const fs::path real = fs::canonical(c.info.path, ec);
  if (!ec) c.realPath = real.string();

  const int nIndex = OnBoardIndex(name);
  const std::optional<fs::path> usb = bBluetooth ? std::nullopt : UsbDeviceOf(device, root);
  if (usb) {
    DescribeUsb(c, device, *usb);
  } else if (bBluetooth) {
    c.info.kind = SerialKind::Bluetooth;
    c.info.hardwareId = "RFCOMM";
    c.description = "Bluetooth serial port";
    c.info.identity = "bt:" + PrintableText(c.info.path);
  } else if (nIndex >= 0) {
    const Uart uart = JudgeUart(sources, ttyDir, name);
    if (uart == Uart::Absent) return std::nullopt;
    c.bUndecided = uart == Uart::Unknown;
    c.info.kind = SerialKind::OnBoard;
    c.info.hardwareId = "UART";
    c.description = "Serial port";
    c.info.identity = "board:" + PrintableText(c.info.path);
    if (nIndex < MAX_SERIAL_PORT_NUMBER) c.nUsual = nIndex + 1;
  } else {
    c.info.kind = SerialKind::Other;
    c.info.hardwareId = "TTY";
    c.description = "Serial port";
    c.info.identity = "tty:" + PrintableText(c.info.path);
  }
  c.info.friendlyName = FriendlyPortName(c.description, PrintableText(c.info.path));
  return c;
}

// The names of the ttys that are the system console ("ttyS0"): the kernel's
// active consoles and those /proc lists.
std::set<std::string> ConsoleNames(const SerialPortSources& sources, const fs::path& root) {
  std::set<std::string> names;
  std::ifstream active(root / "class" / "tty" / "console" / "active");
  for (std::string name; active >> name;) names.insert(name);
  if (sources.procDir.empty()) return names;
  std::ifstream consoles(fs::path(sources.procDir) / "consoles");
  for (std::string line; std::getline(consoles, line);) {
    const std::string name = line.substr(0, line.find_first_of(" \t"));
    if (!name.empty()) names.insert(name);
  }
  return names;
}

void MarkConsole(SerialCandidate& c) {
  c.info.bConsole = true;
  c.description += ", system console";
  c.info.friendlyName = FriendlyPortName(c.description, PrintableText(c.info.path));
}

}  // namespace

std::vector<SerialCandidate> ReadSysfsSerialDevices(const SerialPortSources& sources) {
  std::vector<SerialCandidate> devices;
  std::error_code ec;
  const fs::path root = fs::canonical(sources.sysfsRoot, ec);
  if (ec) return devices;
  std::vector<fs::path> ttys;
  for (fs::directory_iterator it(root / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
    ttys.push_back(it->path());
  }
  std::sort(ttys.begin(), ttys.end());
  const std::set<std::string> consoles = ConsoleNames(sources, root);
  for (const fs::path& tty : ttys) {
    std::optional<SerialCandidate> c = ReadTty(sources, root, tty);
    if (!c) continue;
    if (consoles.count(tty.filename().string()) != 0) MarkConsole(*c);
    devices.push_back(std::move(*c));
  }
  return devices;
}
