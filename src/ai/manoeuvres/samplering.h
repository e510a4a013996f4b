// The ring of recent samples whose falling value gives a time to zero (the
// fly-by and attack-site flights carry one).
#pragma once

// The last five samples (value, weight), oldest first from `start`.
class SampleRing {
public:
    static constexpr int kSize = 5;

    SampleRing() = default;
    virtual ~SampleRing() = default;

    // A sixth sample drops the oldest.
    void Add(double value, double weight);
    // The time until the value reaches 0 at its mean fall over the samples
    // after the oldest (value fall / their weights): 1 and the time, or 0
    // and 1e30 with fewer than two samples, no weight or no fall.
    int TimeToZero(double& time) const;

    int Count() const { return count_; }
    double Oldest() const { return values_[start_]; }

private:
    double values_[kSize] = {};
    double weights_[kSize] = {};
    int start_ = 0;
    int count_ = 0;
};
