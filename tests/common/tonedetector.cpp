#include "tonedetector.h"

#include <cmath>

namespace ToneDetector {

namespace {

// Goertzel's power at hz, and the whole energy, of samples scaled to 1.
void goertzel(const QVector<qint16> &samples, int rate, double hz, double *power, double *energy)
{
    const double omega = 2.0 * M_PI * hz / rate;
    const double coefficient = 2.0 * std::cos(omega);
    double s1 = 0;
    double s2 = 0;
    *energy = 0;
    for (qint16 sample : samples) {
        const double x = sample / 32768.0;
        *energy += x * x;
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    *power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

} // namespace

double share(const QVector<qint16> &samples, int rate, double hz)
{
    const int n = samples.size();
    if (n == 0)
        return 0;
    double power = 0;
    double energy = 0;
    goertzel(samples, rate, hz, &power, &energy);
    if (energy <= 0)
        return 0;
    // Scaled so that a pure tone of any amplitude gives 1.
    return qBound(0.0, 2.0 * power / (n * energy), 1.0);
}

double levelDb(const QVector<qint16> &samples, int rate, double hz)
{
    const int n = samples.size();
    if (n == 0)
        return kFloorDb;
    double power = 0;
    double energy = 0;
    goertzel(samples, rate, hz, &power, &energy);
    // A sine of amplitude a over n samples gives a power of (a n / 2)^2.
    const double amplitude = 2.0 * std::sqrt(qMax(0.0, power)) / n;
    return amplitude > 0 ? qMax(kFloorDb, 20.0 * std::log10(amplitude)) : kFloorDb;
}

double peak(const QVector<qint16> &samples)
{
    int highest = 0;
    for (qint16 sample : samples)
        highest = qMax(highest, std::abs(int(sample)));
    return highest / 32768.0;
}

} // namespace ToneDetector
