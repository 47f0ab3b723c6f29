// Inert client, input, renderer and sound entry points. (Filled in by the platform layer.)
