#pragma once
// File fingerprints for import cursors. Part of AdapterSupport (include AdapterSupport.h).
//
// A fingerprint is the file's content modification time M in seconds since 1970, written as the
// shortest text that reads back as the same double, in plain notation with at least one fraction
// digit ("1700000000.0", "1700000000.25"); with sizes it is M, ":" and the size in bytes. A file
// whose attributes cannot be read counts as time 0 and size 0 ("0.0", "0.0:0").
//
// The cursor payload is `jsonString(fileFingerprintMap(...))`, or "{}" when that gives nothing;
// readers parse it as JSON and never compare payload texts.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Files.h"

namespace tolva::FileFingerprint {

// The fingerprint of a file whose attributes were read already (files::status), for callers that
// must record exactly what they observed before reading the file; an entry that does not exist
// counts as time 0 and size 0, as in the map below.
std::string fileFingerprint(const files::FileInfo& info, bool includeFileSize);

// Path (as given, not resolved or percent-encoded) → fingerprint, for every file in the list; a
// later file with the same path replaces the earlier entry. One attribute request per file (links
// followed), no content read. Never fails.
std::map<std::string, std::string> fileFingerprintMap(const std::vector<std::filesystem::path>& files,
                                                      bool includeFileSize);

// A short text (16 hexadecimal digits of a 64-bit FNV-1a hash) that changes whenever `content`
// does, for cursors that must notice a change in what a record was built from besides its file
// (a database row, another file's entry). The same on every machine and build.
std::string contentDigest(std::string_view content);

}  // namespace tolva::FileFingerprint
