// The serial device on termios: a raw 8-bit line without flow control unless
// asked, non-blocking transfers, waits in poll() that a release event ends.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "ascii/VisibleText.h"
#include "platform/serial/PortHolders.h"
#include "platform/serial/SerialDevice.h"
#include "platform/serial/SerialDevicePosix.h"
#include "platform/serial/SerialErrorTable.h"

namespace {

constexpr std::array<std::pair<int, speed_t>, 18> SPEEDS = {{
    {50, B50},
    {75, B75},
    {110, B110},
    {134, B134},
    {150, B150},
    {200, B200},
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
}};

bool SpeedCode(int nBaud, speed_t& code) {
  for (const auto& [nRate, rate] : SPEEDS) {
    if (nRate == nBaud) {
      code = rate;
      return true;
    }
  }
  return false;
}

int SpeedRate(speed_t code) {
  for (const auto& [nRate, rate] : SPEEDS) {
    if (rate == code) return nRate;
  }
  return 0;
}

SerialStatus LastError() { return StatusFromSystemError(errno); }

int PollRetrying(pollfd* pFds, nfds_t nFds) {
  for (;;) {
    const int r = poll(pFds, nFds, -1);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// A refused open or lock. Who holds the port is looked up once, after the
// last attempt (FindHolder): /proc is slow to walk on a busy machine.
SerialStatus BusyStatus(int nSystemCode) {
  SerialStatus status = StatusFromSystemError(nSystemCode);
  status.nError = SerialError::Busy;
  return status;
}

// Why a device did not open, with what the user can do about it: a node
// that no device is behind is absent, whatever the system's number for it;
// a refused permission names the group that may use the node.
SerialStatus OpenFailedStatus(const std::string& path, int nSystemCode) {
  if (nSystemCode == EBUSY) return BusyStatus(nSystemCode);
  SerialStatus status = StatusFromSystemError(nSystemCode);
  if (nSystemCode == ENXIO || nSystemCode == ENODEV) status.nError = SerialError::NotFound;
  if (status.nError != SerialError::AccessDenied) return status;
  struct stat info = {};
  if (stat(path.c_str(), &info) != 0) return status;
  constexpr mode_t GROUP_READ_WRITE = S_IRGRP | S_IWGRP;
  if ((info.st_mode & GROUP_READ_WRITE) == GROUP_READ_WRITE) {
    status.nGroupId = static_cast<int>(info.st_gid);
  } else {
    status.bOwnerOnly = true;
  }
  return status;
}

std::uint64_t DeviceNumber(int fd) {
  struct stat info = {};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return 0;
  return info.st_rdev;
}

// Locks and TIOCEXCL keep out only programs that honour them (and TIOCEXCL
// not even those running as root): a port that another process has open
// in any way is busy. Our own descriptors are not holders. nLastHolder,
// the holder an earlier attempt saw, is asked first.
int OtherHolder(int fd, int nLastHolder) {
  // Only a terminal is a port that programs share; /dev/null, which every
  // daemon holds, is not one.
  const std::uint64_t nDevice = isatty(fd) ? DeviceNumber(fd) : 0;
  if (nDevice == 0) return 0;
  return FindDeviceHolder(nDevice, static_cast<int>(getpid()), nLastHolder);
}

// Whether the tty hangs below a USB device: only a bridge's driver has a
// latency timer that low latency shortens.
bool IsUsbBridge(int fd) {
  const std::uint64_t nDevice = DeviceNumber(fd);
  if (nDevice == 0) return false;
  const std::string link = "/sys/dev/char/" + std::to_string(major(nDevice)) + ":" + std::to_string(minor(nDevice));
  char* pszReal = realpath(link.c_str(), nullptr);
  if (pszReal == nullptr) return false;
  const bool bUsb = std::strstr(pszReal, "/usb") != nullptr;
  std::free(pszReal);
  return bUsb;
}

void RaiseModemLines(int fd, int nBits) {
  // A line without modem control (a pseudo-terminal) has no DTR or RTS.
  [[maybe_unused]] const int r = ioctl(fd, TIOCMBIS, &nBits);
}

bool SetParity(termios& tio, char cParity) {
  tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
  switch (cParity) {
    case 'N':
    case 'n':
      return true;
    case 'E':
    case 'e':
      tio.c_cflag |= PARENB;
      return true;
    case 'O':
    case 'o':
      tio.c_cflag |= PARENB | PARODD;
      return true;
    case 'M':
    case 'm':
      tio.c_cflag |= PARENB | PARODD | CMSPAR;
      return true;
    case 'S':
    case 's':
      tio.c_cflag |= PARENB | CMSPAR;
      return true;
    default:
      return false;
  }
}

char ParityOf(const termios& tio) {
  if ((tio.c_cflag & PARENB) == 0) return 'N';
  if ((tio.c_cflag & CMSPAR) != 0) return (tio.c_cflag & PARODD) != 0 ? 'M' : 'S';
  return (tio.c_cflag & PARODD) != 0 ? 'O' : 'E';
}

bool SetDataBits(termios& tio, int nDataBits) {
  static constexpr std::array<tcflag_t, 4> SIZES = {CS5, CS6, CS7, CS8};
  if (nDataBits < 5 || nDataBits > 8) return false;
  tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | SIZES[static_cast<std::size_t>(nDataBits - 5)];
  return true;
}

int DataBitsOf(const termios& tio) {
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      return 5;
    case CS6:
      return 6;
    case CS7:
      return 7;
    default:
      return 8;
  }
}

// Raw bytes, receiver on, modem status lines not needed, flow as asked.
bool BuildTermios(const SerialLine& line, termios& tio) {
  speed_t speed = B0;
  if (!SpeedCode(line.nBaud, speed) || (line.nStopBits != 1 && line.nStopBits != 2)) return false;
  cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | HUPCL);
  if (line.nStopBits == 2) tio.c_cflag |= CSTOPB;
  if (line.bRtsCts) tio.c_cflag |= CRTSCTS;
  if (line.bXonXoff) tio.c_iflag |= IXON | IXOFF;
  if (!SetParity(tio, line.cParity) || !SetDataBits(tio, line.nDataBits)) return false;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  return cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0;
}

// Whether the bytes written have left the kernel's queue, waiting for them
// a bounded time: the old line settings must not garble the last bytes
// (the closing "Q"), and a device that takes nothing must not hold the
// close up. The UART's own FIFO is left to TCSADRAIN.
bool OutputDrained(int fd) {
  constexpr int DRAIN_LIMIT_MS = 2000;  // 1900 bytes at 9600 bit/s
  constexpr int DRAIN_STEP_MS = 10;
  for (int nWaited = 0; nWaited < DRAIN_LIMIT_MS; nWaited += DRAIN_STEP_MS) {
    int nQueued = 0;
    if (ioctl(fd, TIOCOUTQ, &nQueued) != 0 || nQueued == 0) return true;
    const timespec pause = {0, DRAIN_STEP_MS * 1000000L};
    nanosleep(&pause, nullptr);
  }
  return false;
}

// The kernel's queue is empty, but the last bytes (the closing "Q") may
// still sit in a FIFO that the driver does not count (a USB adapter's, or
// the far side of a pseudo-terminal that has yet to read them): before the
// old settings come back, they get their time on the wire at the current
// speed, with a margin; bounded, and only when the settings differ.
void LetTheLastBytesLeave(int fd, const termios& original) {
  constexpr int TAIL_CHARACTERS = 32;  // the longest closing frame, and then some
  constexpr long MARGIN_US = 20000;
  constexpr long LIMIT_US = 500000;
  termios now = {};
  if (tcgetattr(fd, &now) != 0) return;
  if (cfgetospeed(&now) == cfgetospeed(&original) && now.c_cflag == original.c_cflag) return;
  const int nBaud = SpeedRate(cfgetospeed(&now));
  if (nBaud <= 0) return;
  const int nBits = 2 + DataBitsOf(now) + ((now.c_cflag & PARENB) != 0 ? 1 : 0) + ((now.c_cflag & CSTOPB) != 0 ? 1 : 0);
  const long nWaitUs = std::min(LIMIT_US, static_cast<long>(TAIL_CHARACTERS) * nBits * 1000000L / nBaud + MARGIN_US);
  const timespec pause = {nWaitUs / 1000000L, (nWaitUs % 1000000L) * 1000L};
  nanosleep(&pause, nullptr);
}

class CPosixSerialDevice final : public ISerialDevice {
 public:
  explicit CPosixSerialDevice(SerialDriverCalls calls) : m_calls(std::move(calls)) {}
  ~CPosixSerialDevice() override { Close(); }

  SerialStatus Open(const std::string& path) override {
    Close();
    if (path.empty()) return StatusFromSystemError(ENOENT);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenFailedStatus(path, errno);
    // A link of the ports folder may lead to a plain file: that is no port.
    struct stat node = {};
    if (fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode)) {
      close(fd);
      return StatusFromSystemError(ENOTTY);
    }
    // TIOCEXCL keeps later opens out; the lock also keeps out a process
    // running as root and any program that locks the port the same way.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int nError = errno;
      close(fd);
      return BusyStatus(nError == EWOULDBLOCK ? EBUSY : nError);
    }
    // Only what we switched on is ours to switch off: root opens a port
    // that another program made exclusive.
    int nWasExclusive = 0;
    const bool bKnown = ioctl(fd, TIOCGEXCL, &nWasExclusive) == 0;
    const bool bExclusive = !(bKnown && nWasExclusive != 0) && ioctl(fd, TIOCEXCL) == 0;
    if (const int nHolder = OtherHolder(fd, m_nLastHolder); nHolder != 0) {
      m_nLastHolder = nHolder;
      // The holder's port must not stay closed to others because we looked.
      if (bExclusive) ioctl(fd, TIOCNXCL);
      close(fd);
      SerialStatus status = BusyStatus(EBUSY);
      status.nHolderPid = nHolder;
      return status;
    }
    m_nLastHolder = 0;
    m_bExclusive = bExclusive;
    m_bSavedLine = tcgetattr(fd, &m_original) == 0;
    m_saved = m_original;
    SetLowLatency(fd);
    m_fd = fd;
    return {};
  }

  // Puts back what Open and SetLine changed: the line settings, the
  // driver's latency and exclusive use, so that the next program, a login
  // on the system console for one, finds the port as it was.
  void Close() override {
    const int fd = m_fd.exchange(-1);
    if (fd < 0) return;
    if (m_bLineChanged && m_bSavedLine) {
      if (OutputDrained(fd)) {
        tcdrain(fd);
        LetTheLastBytesLeave(fd, m_original);
      }
      tcsetattr(fd, TCSANOW, &m_original);
    }
    if (m_bLatencyChanged) m_calls.setFlags(fd, m_nOriginalFlags);
    if (m_bExclusive) ioctl(fd, TIOCNXCL);
    m_bLineChanged = m_bLatencyChanged = m_bExclusive = false;
    close(fd);
  }

  int FindHolder(const std::string& path) override {
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return 0;
    return FindDeviceHolder(info.st_rdev, 0, 0);
  }

  bool IsOpen() const override { return m_fd >= 0; }

  // Reads take only bytes already waiting and writes wait in poll(), so the
  // port's own time-outs play no part.
  SerialStatus SetTimeouts(const SerialTimeouts& /*timeouts*/) override { return {}; }

  SerialStatus SetEventMask(std::uint32_t dwMask) override {
    // Received bytes are the one event poll() can wait for.
    return (dwMask & ~std::uint32_t{1}) == 0 ? SerialStatus{} : StatusFromSystemError(EINVAL);
  }

  SerialStatus GetLine(SerialLine& line) override {
    termios tio = {};
    if (tcgetattr(m_fd, &tio) != 0) return LastError();
    line.nBaud = SpeedRate(cfgetospeed(&tio));
    line.cParity = ParityOf(tio);
    line.nDataBits = DataBitsOf(tio);
    line.nStopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    line.bXonXoff = (tio.c_iflag & IXON) != 0;
    line.bRtsCts = (tio.c_cflag & CRTSCTS) != 0;
    m_saved = tio;
    return {};
  }

  SerialStatus SetLine(const SerialLine& line) override {
    termios tio = m_saved;
    if (!BuildTermios(line, tio)) return StatusFromSystemError(EINVAL);
    m_bLineChanged = true;
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) return LastError();
    int nBits = (line.bRaiseDtr ? TIOCM_DTR : 0) | (line.bRaiseRts ? TIOCM_RTS : 0);
    if (nBits != 0) RaiseModemLines(m_fd, nBits);
    return {};
  }

  void Purge(bool bTransmit, bool bReceive) override {
    if (bTransmit || bReceive) tcflush(m_fd, bTransmit && bReceive ? TCIOFLUSH : (bTransmit ? TCOFLUSH : TCIFLUSH));
  }

  SerialStatus SetRts(bool bRaise) override {
    int nBits = TIOCM_RTS;
    return ioctl(m_fd, bRaise ? TIOCMBIS : TIOCMBIC, &nBits) == 0 ? SerialStatus{} : LastError();
  }

  SerialStatus Write(const std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    const ssize_t r = write(m_fd, pData, static_cast<std::size_t>(n));
    if (r < 0) return errno == EINTR ? StatusFromSystemError(EAGAIN) : LastError();
    nDone = static_cast<int>(r);
    return {};
  }

  SerialStatus Read(std::uint8_t* pData, int n, int& nDone) override {
    nDone = 0;
    const ssize_t r = read(m_fd, pData, static_cast<std::size_t>(n));
    if (r < 0) return errno == EINTR ? StatusFromSystemError(EAGAIN) : LastError();
    // End of file on a terminal: the other end is gone.
    if (r == 0 && n > 0) return StatusFromSystemError(EIO);
    nDone = static_cast<int>(r);
    return {};
  }

  SerialStatus InQueue(int& nWaiting) override {
    nWaiting = 0;
    return ioctl(m_fd, FIONREAD, &nWaiting) == 0 ? SerialStatus{} : LastError();
  }

  SerialWait WaitReadable(const CWakeEvent& release) override { return Wait(release, POLLIN); }
  SerialWait WaitWritable(const CWakeEvent& release) override { return Wait(release, POLLOUT); }

 private:
  SerialWait Wait(const CWakeEvent& release, short nEvents) {
    pollfd fds[2] = {{release.Handle(), POLLIN, 0}, {m_fd, nEvents, 0}};
    if (PollRetrying(fds, 2) < 0) return SerialWait::Failed;
    if (fds[0].revents != 0) return SerialWait::Released;
    if ((fds[1].revents & POLLNVAL) != 0) return SerialWait::Failed;
    if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) {
      // Bytes that arrived before the hang-up are still worth reading.
      int nWaiting = 0;
      const bool bData = nEvents == POLLIN && ioctl(m_fd, FIONREAD, &nWaiting) == 0 && nWaiting > 0;
      return bData ? SerialWait::Ready : SerialWait::HungUp;
    }
    return SerialWait::Ready;
  }

  // A USB bridge's latency timer would otherwise hold each short answer
  // back by up to 16 ms. Drivers without the setting refuse it quietly.
  void SetLowLatency(int fd) {
    int nFlags = 0;
    if (!m_calls.getFlags || !m_calls.getFlags(fd, nFlags) || (nFlags & ASYNC_LOW_LATENCY) != 0) return;
    m_nOriginalFlags = nFlags;
    m_bLatencyChanged = m_calls.setFlags(fd, nFlags | static_cast<int>(ASYNC_LOW_LATENCY));
  }

  SerialDriverCalls m_calls;
  std::atomic<int> m_fd = -1;
  termios m_saved = {};     // the line as GetLine read it, the base of SetLine
  termios m_original = {};  // the line as Open found it
  bool m_bSavedLine = false;
  bool m_bLineChanged = false;
  bool m_bExclusive = false;
  bool m_bLatencyChanged = false;
  int m_nOriginalFlags = 0;
  int m_nLastHolder = 0;  // the holder the last refused attempt saw
};

}  // namespace

std::span<const SerialErrorEntry> SystemSerialErrors() {
  static constexpr SerialErrorEntry ERRORS[] = {
      {0, SerialError::None},
      {ENOENT, SerialError::NotFound},
      {EACCES, SerialError::AccessDenied},
      {EPERM, SerialError::AccessDenied},
      {EBUSY, SerialError::Busy},
      {EWOULDBLOCK, SerialError::WouldBlock},
      {EIO, SerialError::HungUp},
      {ENXIO, SerialError::HungUp},
      {ENODEV, SerialError::HungUp},
      // A network port's connection ended.
      {ECONNRESET, SerialError::HungUp},
      {ECONNABORTED, SerialError::HungUp},
      {EPIPE, SerialError::HungUp},
      {ECONNREFUSED, SerialError::Unreachable},
      {ENETUNREACH, SerialError::Unreachable},
      {EHOSTUNREACH, SerialError::Unreachable},
      {ETIMEDOUT, SerialError::Unreachable},
      {EINVAL, SerialError::Unsupported},
      {ENOTTY, SerialError::Unsupported},
      {ENOTSUP, SerialError::Unsupported},
  };
  return ERRORS;
}

SerialStatus HungUpStatus() { return StatusFromSystemError(EIO); }
SerialStatus NotOpenStatus() { return StatusFromSystemError(EBADF); }
SerialStatus BadSettingStatus() { return StatusFromSystemError(EINVAL); }

SerialDriverCalls SystemSerialDriverCalls() {
  SerialDriverCalls calls;
  calls.getFlags = [](int fd, int& nFlags) {
    serial_struct serial = {};
    if (!IsUsbBridge(fd) || ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
    nFlags = serial.flags;
    return true;
  };
  calls.setFlags = [](int fd, int nFlags) {
    serial_struct serial = {};
    if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return false;
    serial.flags = nFlags;
    return ioctl(fd, TIOCSSERIAL, &serial) == 0;
  };
  return calls;
}

std::unique_ptr<ISerialDevice> CreatePosixSerialDevice(SerialDriverCalls calls) {
  return std::make_unique<CPosixSerialDevice>(std::move(calls));
}

std::unique_ptr<ISerialDevice> CreateSystemSerialDevice() { return CreatePosixSerialDevice(SystemSerialDriverCalls()); }
