
"aïk?øÄ¦?p>7?ƒp©?2weights
"Œ`¸>§‡c>v‹—¾,á¾2biases
%"Îß¾Ô»å¾«Ît>Êı
¼2running_means
$"Í5Ò?“l?J‚?yÈë?2running_vars