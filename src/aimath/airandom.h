// The AI's own random generator, separate from the game's randomNext, and
// the normalising of a weight vector that the learning update uses.
#pragma once

// A double in the open interval (0, 1); its largest result is
// 0.9999999999999999. Callers pass 0 for an ordinary draw; a negative seed
// starts the generator afresh from its magnitude first. The first draw of a
// run starts it from the seed 1, so every run sees the same sequence.
double AIRandom(int seed);

// Divides the n values in place by their Euclidean length and returns the
// length; a zero vector, or n below 1, is left alone and gives 0.
double NormalizeVectorN(double* values, int n);

// Puts the generator back to its state at program start.
void aiRandomReset();
