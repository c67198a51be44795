	macro
