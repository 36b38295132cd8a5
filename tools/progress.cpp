#include "tools/progress.h"
#include "tools/tool_io.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tools {

namespace {

Progress* running = nullptr;

std::string megabytes(std::uint64_t bytes) {
    const std::uint64_t tenths = (bytes * 10 + (1u << 19)) >> 20;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

}  // namespace

bool stderr_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

Progress::Progress(std::string what, std::uint64_t total)
    : what_(std::move(what)),
      total_(total),
      shown_(total >= large_input && stderr_is_terminal()),
      start_(std::chrono::steady_clock::now()) {
    if (!shown_) return;
    running = this;
    draw(true);
}

Progress::~Progress() {
    if (!shown_ || finished_) return;
    clear_line();
    finished_ = true;
    if (running == this) running = nullptr;
}

void Progress::advance(std::uint64_t bytes) {
    done_ += bytes;
    if (shown_ && !finished_) draw(false);
}

void Progress::finish(bool complete) {
    if (!shown_ || finished_) return;
    if (complete) done_ = std::max(done_, total_);
    draw(true);
    clear_line();
    finished_ = true;
    if (running == this) running = nullptr;
}

void Progress::draw(bool force) {
    const std::uint64_t done = std::min(done_, total_);
    const int percent = total_ ? static_cast<int>(done * 100 / total_) : 100;
    const auto now = std::chrono::steady_clock::now();
    // A redraw at most every tenth of a second, unless the line was taken away.
    if (!force && line_length_ != 0 && (percent == last_percent_ || now - last_draw_ < std::chrono::milliseconds(100)))
        return;
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
    last_percent_ = percent;
    last_draw_ = now;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%lld:%02lld", seconds / 60, seconds % 60);
    std::string line = what_ + ": " + std::to_string(percent) + " % (" + megabytes(done) + " von " +
                       megabytes(total_) + " MB, " + elapsed + ")";
    // Padded to the line before, so that nothing of a longer one stays.
    const std::size_t length = line.size();
    if (length < line_length_) line.append(line_length_ - length, ' ');
    line_length_ = length;
    write_stream(stderr, "\r" + line);
    std::fflush(stderr);
}

void Progress::clear_line() {
    if (!running || running->line_length_ == 0) return;
    write_stream(stderr, "\r" + std::string(running->line_length_, ' ') + "\r");
    std::fflush(stderr);
    running->line_length_ = 0;
}

platform::Result ProgressSystem::open_file(const std::string& path, platform::OpenMode mode, std::uint32_t record_size,
                                           platform::FileHandle& out) {
    const platform::Result r = inner().open_file(path, mode, record_size, out);
    if (r == platform::code::ok && progress_ && (!counted_ || counted_(path))) record_sizes_[out.id] = record_size;
    return r;
}

platform::Result ProgressSystem::create_file(const std::string& path, std::uint32_t record_size,
                                             platform::FileHandle& out) {
    return inner().create_file(path, record_size, out);
}

platform::Result ProgressSystem::read(platform::FileHandle f, void* buffer, std::uint32_t count, std::uint32_t& done) {
    const platform::Result r = inner().read(f, buffer, count, done);
    if (progress_) {
        if (auto it = record_sizes_.find(f.id); it != record_sizes_.end())
            progress_->advance(static_cast<std::uint64_t>(done) * it->second);
    }
    return r;
}

platform::Result ProgressSystem::close(platform::FileHandle f) {
    record_sizes_.erase(f.id);
    return inner().close(f);
}

}  // namespace tools
