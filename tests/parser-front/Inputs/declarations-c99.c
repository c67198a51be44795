/* Probes where C99 allows inline, flexible arrays and trailing enum commas. */
static inline int sif(void);
inline int obj;
struct flex { int n; int data[]; };
struct bad_flex { int data[]; int n; };
enum trailing { T0, T1, };
int after_constant = 1 inline;
