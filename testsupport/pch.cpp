// Holds the precompiled headers that every library and test program reuses.
