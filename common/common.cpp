// Start-up, frame loop and shutdown of the process.
