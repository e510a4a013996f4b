// Script sounds and movies: the operations soundplay ... sounddelete on 32
// sound slots of the scripts' own, and playmovie, playmovierect,
// stopmovie and setmovieflags. A program that starts a movie waits until
// no movie plays and no second dialog level is open.
#pragma once

void intsoundRegisterOperations();
