/* Defines e_object, reached through the HEADER macro in sub/c.h. */
int e_object;
