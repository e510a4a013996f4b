/*
 * Keeps the newest five value and weight pairs in a ring and extrapolates their mean fall to the
 * moment the value reaches zero.
 */
#include "ai/manoeuvres/samplering.h"

namespace {

constexpr double kNoTime = 1e30;

}  // namespace

void SampleRing::Add(double value, double weight) {
    if (count_ < kSize)
        ++count_;
    else
        start_ = (start_ + 1) % kSize;
    const int i = (start_ + count_ - 1) % kSize;
    values_[i] = value;
    weights_[i] = weight;
}

int SampleRing::TimeToZero(double& time) const {
    double sum = 0.0;
    for (int k = 1; k < count_; ++k) sum += weights_[(start_ + k) % kSize];
    const int newest = (start_ + count_ - 1 + kSize) % kSize;
    time = kNoTime;
    if (count_ < 2 || sum == 0.0) return 0;
    // Values 10, 8, 6 with weights of 1 fall 4 over 2: rate 2, time 6 / 2 = 3.
    const double rate = (values_[start_] - values_[newest]) / sum;
    if (rate <= 0.0) return 0;
    time = values_[newest] / rate;
    return 1;
}
