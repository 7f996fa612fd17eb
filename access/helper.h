#pragma once

// Running programs and reading and writing files whole or at an offset.
//
// The helper_ functions and _write_file_fs report their failures to the system log
// (severity 3; 7 for a missing argument); alloc_file_buf, read_file_to_buf and
// write_buf_to_file print theirs on standard output with the error prefix.
//
// Programs: helper_spawn_argv and helper_spawn_argv_lines run an argument vector without a
// shell, so an argument is never interpreted, whatever text it carries. Every command that
// carries outside text (a path, a disk or driver name) uses them; the shell forms are for
// fixed command texts only. The program is named by its path: a name without a slash is
// refused (5), never searched in PATH.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Runs the fixed shell text and reads up to `line_count` lines of its output into
// consecutive slots of `line_size` bytes of `buf` (at most line_size - 1 characters each,
// a newline kept when it fits). 0 when every slot got a line; 1 when the command could not
// run or a line was missing (slots without a line are left alone); 5 for a missing
// argument.
int helper_get_shell_str(const char* cmd, char* buf, int line_count, int line_size);
// Runs the fixed shell text: 0 on exit status 0, 1 when it could not run or exited
// otherwise (reported unless `quiet`).
int helper_execute_shell_cmd(const char* cmd, int quiet);

// helper_execute_shell_cmd for an argument vector; *exit_status (when given) receives the
// program's exit status. It runs the programmers that write firmware: the program starts out
// of the terminal's reach (Host::run_shielded), so a Ctrl-C cuts no image short.
int helper_spawn_argv(const std::vector<std::string>& argv, int quiet, int* exit_status = nullptr);
// helper_get_shell_str for an argument vector.
int helper_spawn_argv_lines(const std::vector<std::string>& argv, char* buf, int line_count, int line_size,
                            int* exit_status = nullptr);

// 0 or -1. The reads take up to `length` bytes (one read); the offset write needs an
// existing file; every write is synchronous.
int helper_read_file(const char* path, void* buf, int length);
int helper_read_offs_file(const char* path, void* buf, int length, int offset);
int helper_write_offs_file(const char* path, const void* buf, int length, int offset);
// Writes `length` bytes from the start of the file, creating it when missing.
int _write_file_fs(const char* path, const void* buf, int length);

// Writes `content` to a fresh file of `mode` beside `path` and renames it over `path`: nothing
// that already sits at `path` (a planted symbolic link included) is opened or followed, and
// no reader ever sees a half-written file. False on failure, with errno set and nothing left
// beside `path`.
bool replace_file(const char* path, const std::string& content, mode_t mode);

// 0 for an image file an outside programmer may be given: an existing, readable regular file of
// at most 254 characters whose path does not begin with "-" (it would read as an option); else 5.
int helper_check_image_path(const char* path);

// A zero-filled buffer for a whole file: of the file's size with `size_from_file`, else of
// 8192 bytes. Returns the size, or -1 with *buf empty.
int alloc_file_buf(const char* path, std::unique_ptr<uint8_t[]>* buf, uint8_t size_from_file);
// Reads the whole file, which must hold exactly `length` bytes: 0, or -1 (the buffer left as
// it was) when the file cannot be read or holds fewer or more bytes.
int read_file_to_buf(const char* path, void* buf, int length);
// As _write_file_fs.
int write_buf_to_file(const char* path, const void* buf, int length);
