#include "freqcom.h"

#include "serial_device.h"

namespace kv512 {

TFreqCom::TFreqCom(int port, MeasurementIntake intake)
    : TFreqCom(std::make_unique<TSerialLine>(port), std::move(intake))
{
}

TFreqCom::TFreqCom(std::unique_ptr<TByteLine> line, MeasurementIntake intake)
    : Line(std::move(line)), Intake(std::move(intake)), Thread([this] { Execute(); })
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
    RunFrameLoop(*Line, Terminated, handOver);
    HandOff.Finish();
}

void TFreqCom::MeasurementArrived()
{
    if (Intake)
        Intake(Measurement);
}

} // namespace kv512
