#include "log_writer.h"

#include "record_format.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv512 {

namespace {

struct TOpenedFile {
    int Fd = -1;
    int Error = 0;
    bool EndsMidLine = false;
};

TOpenedFile OpenForAppending(const std::string& path)
{
    // Refuse a device or a pipe before opening it: opening has effects there
    // (a terminal's modem lines, a pipe's wait for a reader).
    struct stat st{};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return {-1, LogNotRegularFile};

    const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool readable = true;  // to see how the file ends
    int fd = open(path.c_str(), O_RDWR | flags, 0644);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = open(path.c_str(), O_WRONLY | flags, 0644);
    }
    if (fd < 0)
        return {-1, errno == EISDIR ? LogNotRegularFile : errno};
    // Checked again on what was opened: the path may have changed meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return {-1, LogNotRegularFile};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char last = '\n';
    if (readable && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    return {fd, 0, last != '\n'};
}

std::string Readings(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " reading was" : " readings were");
}

std::string LossText(uint64_t unwritten, uint64_t unconfirmed)
{
    std::string text = Readings(unwritten) + " not written";
    if (unconfirmed > 0)
        text += ", and " + std::to_string(unconfirmed) + " written may not have reached the disk";
    return text;
}

} // namespace

std::string DescribeLogError(int error)
{
    switch (error) {
    case LogNotRegularFile: return "it is not a regular file";
    case LogFileRemoved: return "the file was removed and cannot be made again";
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file has reached the largest size allowed";
    case EIO: return "input/output error (the disk or its connection failed)";
    case EROFS: return "the file system is read-only";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "the folder does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    default: return std::strerror(error);
    }
}

std::string DescribeLogEvent(const TLogEvent& event)
{
    switch (event.Kind) {
    case TLogEvent::TKind::WriteFailed:
        return "cannot write to log " + event.Path + ": " + DescribeLogError(event.Error)
             + "; readings go on, those not written are counted, and each new one tries again";
    case TLogEvent::TKind::Recovered:
        return "writing to log " + event.Path + " again; " + LossText(event.Unwritten, event.Unconfirmed);
    case TLogEvent::TKind::Reopened:
        return "log " + event.Path + " was removed; writing goes on in a new file of that name";
    case TLogEvent::TKind::Closed:
        return "log " + event.Path + " closed; " + LossText(event.Unwritten, event.Unconfirmed);
    }
    return {};
}

TLogOpening TLogWriter::Open(const std::string& path, TLogReport report)
{
    const TOpenedFile file = OpenForAppending(path);
    if (file.Fd < 0)
        return {nullptr, file.Error};
    return {std::unique_ptr<TLogWriter>(new TLogWriter(path, file.Fd, file.EndsMidLine, std::move(report))), 0};
}

TLogWriter::TLogWriter(std::string path, int fd, bool endsMidLine, TLogReport report)
    : FilePath(std::move(path)), Report(std::move(report)), Fd(fd), NeedsNewline(endsMidLine)
{
    Flusher = std::thread([this] { FlushLoop(); });
}

TLogWriter::~TLogWriter() { Close(); }

void TLogWriter::Write(const TReadingRecord& record)
{
    const std::string line = FormatCsvRecord(record) + '\n';
    std::unique_lock lock(Mutex);
    if (Stopping) {
        ++Totals.Unwritten;
        return;
    }
    struct stat st{};
    off_t size = 0;
    int error = 0;
    if (Fd >= 0 && fstat(Fd, &st) != 0)
        error = errno;
    else if (Fd < 0 || st.st_nlink == 0)
        error = Reopen(lock, size);
    else
        size = st.st_size;
    if (error == 0)
        error = Append(line, size);
    if (error != 0) {
        Failed(error, 1, 0);
        return;
    }
    ++Totals.Written;
    if (Unsynced++ == 0) {
        FirstUnsynced = std::chrono::steady_clock::now();
        Changed.notify_all();
    }
}

int TLogWriter::Reopen(std::unique_lock<std::mutex>& lock, off_t& size)
{
    const bool removedNow = Fd >= 0;
    if (removedNow) {
        WaitWhileSyncing(lock);
        close(Fd);
        Fd = -1;
        Unsynced = 0;  // they went with the removed file
    }
    const TOpenedFile file = OpenForAppending(FilePath);
    if (file.Fd < 0)
        return removedNow ? LogFileRemoved : file.Error;
    struct stat st{};
    if (fstat(file.Fd, &st) != 0) {
        const int error = errno;
        close(file.Fd);
        return error;
    }
    size = st.st_size;
    Fd = file.Fd;
    NeedsNewline = file.EndsMidLine;
    if (removedNow && Report)
        Report({TLogEvent::TKind::Reopened, FilePath});
    return 0;
}

int TLogWriter::Append(const std::string& line, off_t size)
{
    std::string out;
    if (size == 0)
        out.append(CsvHeader).push_back('\n');
    else if (NeedsNewline)
        out.push_back('\n');
    out += line;

    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = write(Fd, out.data() + done, out.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const int error = n < 0 ? errno : ENOSPC;
        // Cut the partial line off again; if that fails, end it before the next.
        if (done > 0 && ftruncate(Fd, size) != 0)
            NeedsNewline = out[done - 1] != '\n';
        return error;
    }
    NeedsNewline = false;
    return 0;
}

void TLogWriter::WaitWhileSyncing(std::unique_lock<std::mutex>& lock)
{
    Changed.wait(lock, [this] { return !Syncing; });
}

void TLogWriter::Sync(std::unique_lock<std::mutex>& lock)
{
    if (Unsynced == 0 || Fd < 0)
        return;
    const uint64_t count = Unsynced;
    const int fd = Fd;
    Unsynced = 0;
    Syncing = true;
    lock.unlock();
    const int result = fdatasync(fd);
    const int error = errno;
    lock.lock();
    Syncing = false;
    Changed.notify_all();
    if (result != 0) {
        Failed(error, 0, count);
        return;
    }
    Totals.Synced += count;
    if (Failing) {
        Failing = false;
        if (Report)
            Report({TLogEvent::TKind::Recovered, FilePath, 0, UnwrittenSinceFailure, UnconfirmedSinceFailure});
        UnwrittenSinceFailure = UnconfirmedSinceFailure = 0;
    }
}

void TLogWriter::Failed(int error, uint64_t unwritten, uint64_t unconfirmed)
{
    Totals.Unwritten += unwritten;
    Totals.Unconfirmed += unconfirmed;
    UnwrittenSinceFailure += unwritten;
    UnconfirmedSinceFailure += unconfirmed;
    if (Failing)
        return;
    Failing = true;
    if (Report)
        Report({TLogEvent::TKind::WriteFailed, FilePath, error, unwritten, unconfirmed});
}

void TLogWriter::FlushLoop()
{
    std::unique_lock lock(Mutex);
    while (!Stopping) {
        if (Unsynced == 0) {
            Changed.wait(lock);
            continue;
        }
        const auto due = FirstUnsynced + SyncDelay;
        if (std::chrono::steady_clock::now() < due) {
            Changed.wait_until(lock, due);
            continue;
        }
        Sync(lock);
    }
}

TLogCounts TLogWriter::Close()
{
    std::unique_lock lock(Mutex);
    if (Stopping)
        return Totals;
    Stopping = true;
    Changed.notify_all();
    lock.unlock();
    Flusher.join();
    lock.lock();
    if (Fd >= 0) {
        Sync(lock);
        close(Fd);
        Fd = -1;
    }
    if (Report && (Totals.Unwritten > 0 || Totals.Unconfirmed > 0))
        Report({TLogEvent::TKind::Closed, FilePath, 0, Totals.Unwritten, Totals.Unconfirmed});
    return Totals;
}

TLogCounts TLogWriter::Counts() const
{
    std::lock_guard lock(Mutex);
    return Totals;
}

} // namespace kv512
