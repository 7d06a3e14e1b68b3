// The files behind "pivora:" job links and submitted jobs, handled so that a link cannot be turned
// against the user. A link is admitted only with one of the job commands as its host and a job path
// that is absolute and named plainly (no "." or ".." parts, no NUL, however encoded). A job file is read
// only from a folder that belongs to the user and admits nobody else, only when the file itself is a
// plain file of the user's, and without ever waiting on it (a pipe named like a job never blocks).
// Files a job asks to have written (its status) are written only as new files or over plain files of
// the job's owner, by name and never through a link, and always by replacing the whole file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pivora::CLIJobFiles {

constexpr size_t maximumJobFileBytes = size_t(1) << 20;

// The link's command word (its host, lower-cased) when it is one of the job commands; none otherwise.
std::optional<std::string> linkCommand(const std::string& url);
// The job file a link names ("job" query item); throws pivora::Error when it has none usable.
std::string linkJobPath(const std::string& url);
// Whether path is absolute and named plainly: no empty, "." or ".." parts and no NUL.
bool isPlainAbsolutePath(const std::string& path);
// The bytes of a job file; throws pivora::Error with the reason it is refused.
std::string readJobFile(const std::string& path);
// Writes bytes as the file at path on behalf of a job; throws pivora::Error when the place is refused
// or the write fails.
void writeJobOutputFile(const std::string& path, const std::string& bytes);

}  // namespace pivora::CLIJobFiles
