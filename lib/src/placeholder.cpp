// Removed once the library has its first module.
