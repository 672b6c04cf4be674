#include "shopdata/card_attempts.h"

#include "files/file_system.h"
#include "shopdata/item_writer.h"

namespace bazaro {

namespace {

constexpr double kRecordBytes = 5;

}  // namespace

double RecordCardAttempt(FileSystem& files, const std::string& stem) {
  // One append puts the whole record at the end in one step, so records of
  // concurrent failures never overlap, and a failed one leaves no part.
  uint64_t length = files.AppendWhole(CardAttemptFile(stem), ItemLine({"1"}));
  return static_cast<double>(length) / kRecordBytes;
}

std::optional<double> CountCardAttempts(FileSystem& files, const std::string& stem) {
  std::optional<std::string> records = files.ReadIfPresent(CardAttemptFile(stem));
  if (!records) return std::nullopt;
  return static_cast<double>(records->size()) / kRecordBytes;
}

void DeleteCardAttemptFile(FileSystem& files, const std::string& stem) { files.Remove(CardAttemptFile(stem)); }

}  // namespace bazaro
