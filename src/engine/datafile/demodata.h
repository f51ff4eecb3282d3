#pragma once

// Fills an empty database once with the demo script; seed_v1 remembers the decision.
void seedDemoData();
