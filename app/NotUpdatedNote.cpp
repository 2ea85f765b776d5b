#include "app/NotUpdatedNote.h"

#include "res/Resource.h"
#include "res/StringTable.h"

void CNotUpdatedNote::AttemptEnded(AttemptRecord& record, UpdateOutcome outcome) {
  if (m_pNext != nullptr) m_pNext->AttemptEnded(record, outcome);
  // Frames went out while programming: the flash may hold part of the image.
  if (outcome == UpdateOutcome::Aborted && record.nSendings > 0 && m_tell) m_tell(LoadString(IDS_NOT_UPDATED));
}
