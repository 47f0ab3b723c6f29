// Test support helpers.
