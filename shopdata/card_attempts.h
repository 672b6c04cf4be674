// The card-attempt file: "<stem>.bad" counts a caller's failed card checks,
// one 5-byte record ("1" as an item line) per failure. At MaxCardAttempts
// the caller's cart and this file are deleted.
#ifndef BAZARO_SHOPDATA_CARD_ATTEMPTS_H_
#define BAZARO_SHOPDATA_CARD_ATTEMPTS_H_

#include <optional>
#include <string>

#include "files/file_system.h"
#include "shopdata/shop_files.h"

namespace bazaro {

inline constexpr double MaxCardAttempts = 3;

// Appends one record in a single write (creating the file when missing),
// measures the file while it is still open, and returns its length / 5:
// the count with the new record. Two failures at the same moment each
// append whole records.
double RecordCardAttempt(FileSystem& files, const std::string& stem);

// The file's length / 5; empty when the caller has no such file.
std::optional<double> CountCardAttempts(FileSystem& files, const std::string& stem);

// Deletes the file; a missing or undeletable file raises its file error.
void DeleteCardAttemptFile(FileSystem& files, const std::string& stem);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_CARD_ATTEMPTS_H_
