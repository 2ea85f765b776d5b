// How long the port-number file takes to read as it grows: the reading
// must stay linear (each line once), whatever a station gathered. Prints
// figures; run by hand: build/default/tests/bench/bench_port_numbers
#include <chrono>
#include <cstdio>
#include <string>

#include "ports/machine/PortNumbering.h"

int main() {
  for (const int nLines : {10000, 20000, 40000, 70000}) {
    std::string text = "COM3 usb:0403:6001:sn=AAAA:if=00\n";
    for (int i = 0; i < nLines; ++i) text += "shared sn" + std::to_string(i) + "\n";
    const auto start = std::chrono::steady_clock::now();
    const CPortNumbers numbers = ParsePortNumbers(text);
    const std::string written = FormatPortNumbers(numbers);
    const auto end = std::chrono::steady_clock::now();
    std::printf("%6d shared lines, %7zu bytes: read and formatted in %7.2f ms (%zu shared kept)\n", nLines, text.size(),
                std::chrono::duration<double, std::milli>(end - start).count(), numbers.Shared().size());
    (void)written;
  }
  return 0;
}
