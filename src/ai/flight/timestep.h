// The AI's clock: the length of the current simulation step in seconds,
// taken from the frame time. Every behaviour, the motion and the steering
// use it.
#pragma once

// The frame delta times 0.001. A frame time that is not above 0 logs
// "WARNING: dt <= 0!" and repeats the last good step (1.0 before any).
double GetAITimeStep();

// Forgets the last good step (back to 1.0).
void aiTimeStepReset();
