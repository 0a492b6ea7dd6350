#include "frame_loop.h"

#include "frame_assembler.h"

namespace kv512 {

void RunFrameLoop(TByteLine& line, const std::atomic<bool>& stopRequested,
                  const MeasurementDelivery& deliver)
{
    TFrameAssembler assembler;
    for (;;) {
        line.Pause();
        if (!line.HasDevice())
            return;
        const int byte = assembler.Held() == 0 ? line.ReadByteWhenIdle() : line.ReadByte();
        if (byte >= 0) {
            // A byte arriving while seven are held is dropped until the next silence.
            if (assembler.Push(static_cast<uint8_t>(byte)) == TFrameAssembler::TPush::FrameValid) {
                const TArrivalTime arrived = ArrivalTimeNow();  // its last byte was read just now
                deliver({DecodeFrame(assembler.Frame()), arrived});
            }
        } else {
            assembler.Silence();
        }
        if (stopRequested.load())
            return;
    }
}

} // namespace kv512
