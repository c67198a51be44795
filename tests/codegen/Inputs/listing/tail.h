    /* Closing statements for a body that has g and b in scope. */
    g = g - b;
    g = g ^ 5;
