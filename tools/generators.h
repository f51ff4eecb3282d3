#pragma once
// Generators of committed resources; the programs gen*.cpp write them, tests check the committed copies.
