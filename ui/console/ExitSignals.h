// Ctrl-C, SIGTERM and SIGHUP as a request to end the program cleanly: the
// first one only writes to a pipe that the console watches, so the update
// winds down as Exit would end it and the port is closed on the way out. A
// second one while the first is pending ends the process at once, after the
// terminal is put back.
#pragma once

class CExitSignals {
 public:
  CExitSignals() = default;
  CExitSignals(const CExitSignals&) = delete;
  CExitSignals& operator=(const CExitSignals&) = delete;
  ~CExitSignals() { Remove(); }

  // One instance per process at a time; false when the pipe cannot be made.
  // A signal that was ignored when we came (nohup) stays ignored.
  bool Install();
  void Remove();

  // Readable once a signal came; -1 while not installed.
  int ReadFd() const { return m_fdRead; }

  // Takes what the pipe holds; true when a signal had come.
  static bool Take(int fd);

 private:
  int m_fdRead = -1;
};
