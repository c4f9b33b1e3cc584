
"Ùáº?œ‰™?§û¿?UV8?2weights
"ä»ª½º[>Þ‚˜>?¬á½2biases
%"ß¾P>½Ö“½·ÝZ½2running_means
$"ÝÕš?Þ7³?å]„?¥N??2running_vars