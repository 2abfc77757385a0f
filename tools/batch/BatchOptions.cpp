// Command line of the headless tool.
