#include "freqcom.h"

#include "serial_device.h"

namespace kv512 {

TFreqCom::TFreqCom(int port, MeasurementIntake intake, DeviceLossReport lost)
    : TFreqCom(std::make_unique<TSerialLine>(port), std::move(intake), std::move(lost))
{
}

TFreqCom::TFreqCom(std::unique_ptr<TByteLine> line, MeasurementIntake intake, DeviceLossReport lost)
    : Line(std::move(line)), Intake(std::move(intake)), Lost(std::move(lost)), Thread([this] { Execute(); })
{
}

TFreqCom::~TFreqCom()
{
    Terminated = true;
    Line->Interrupt();
    HandOff.WaitForFinish();
    Thread.join();
}

void TFreqCom::Execute()
{
    const MeasurementDelivery handOver = [this](const TMeasurement& m) {
        Measurement = m;
        HandOff.Synchronize(ArrivedRoutine);
    };
    const TLoopEnd end = RunFrameLoop(*Line, Terminated, handOver);
    if (end == TLoopEnd::DeviceLost && Lost)
        HandOff.Synchronize(LostRoutine);
    HandOff.Finish();
}

void TFreqCom::MeasurementArrived()
{
    if (Intake)
        Intake(Measurement);
}

} // namespace kv512
