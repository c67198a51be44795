/* Gives each including source its own copies of hidden and bump. */
struct pt { int x, y; };
extern int shared;
int from_header;
static int hidden;
int tentative;
struct pt corner;
static int bump(int v) { return v + hidden; }
