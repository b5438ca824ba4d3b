#pragma once
// Owners of libzip's handles, for every unit that reads or writes a package (inside src/platform,
// and the tests that read packages back).
#include <zip.h>

#include <memory>

namespace torvane::ooxml {

struct ZipArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }  // an archive to keep is closed with zip_close
};
struct ZipEntryClose {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct ZipSourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

using ZipArchive = std::unique_ptr<zip_t, ZipArchiveDiscard>;
using ZipEntry = std::unique_ptr<zip_file_t, ZipEntryClose>;
using ZipSource = std::unique_ptr<zip_source_t, ZipSourceFree>;

}  // namespace torvane::ooxml
