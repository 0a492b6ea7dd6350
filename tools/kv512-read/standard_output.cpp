#include "standard_output.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace kv512 {

class TStandardOutput::TBuffer final : public std::streambuf {
public:
    explicit TBuffer(int fd) : Fd(fd) { setp(Space, Space + sizeof Space); }

    TState State = TState::Open;
    int Errno = 0;

protected:
    int_type overflow(int_type c) override
    {
        if (!Drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain()
    {
        if (State != TState::Open) {
            setp(Space, Space + sizeof Space);  // nothing more goes anywhere
            return false;
        }
        const char* next = pbase();
        while (next < pptr()) {
            const ssize_t n = write(Fd, next, std::size_t(pptr() - next));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                Errno = n < 0 ? errno : EIO;
                State = Errno == EPIPE ? TState::ClosedByReader : TState::Failed;
                setp(Space, Space + sizeof Space);
                return false;
            }
            next += n;
        }
        setp(Space, Space + sizeof Space);
        return true;
    }

    const int Fd;
    char Space[4096];
};

TStandardOutput::TStandardOutput(int fd)
    : Buffer(std::make_unique<TBuffer>(fd)), Out(std::make_unique<std::ostream>(Buffer.get()))
{
}

TStandardOutput::~TStandardOutput()
{
    Out->flush();
}

std::ostream& TStandardOutput::Stream()
{
    return *Out;
}

TStandardOutput::TState TStandardOutput::State() const
{
    return Buffer->State;
}

std::string TStandardOutput::Error() const
{
    return Buffer->Errno ? std::strerror(Buffer->Errno) : "";
}

int TStandardOutput::ReportEnd(const char* program) const
{
    switch (State()) {
    case TState::Open:
        return 0;
    case TState::ClosedByReader:
        return 0;
    case TState::Failed:
        std::cerr << program << ": cannot write the output: " << Error() << "\n";
        return 1;
    }
    return 1;
}

} // namespace kv512
