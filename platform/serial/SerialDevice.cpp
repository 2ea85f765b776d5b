// What both systems' serial devices share: the one mapping of the system's
// error numbers, over the system's own table.
#include "platform/serial/SerialDevice.h"

#include "platform/serial/SerialErrorTable.h"

SerialStatus StatusFromSystemError(int nSystemCode) {
  SerialStatus status;
  status.nSystemCode = nSystemCode;
  status.nError = SerialError::Failed;
  for (const SerialErrorEntry& entry : SystemSerialErrors()) {
    if (entry.nSystemCode == nSystemCode) {
      status.nError = entry.nError;
      break;
    }
  }
  return status;
}
