// The object that carries a precompiled header for the tests; it has no code of its own.
