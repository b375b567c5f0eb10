#!/usr/bin/perl -i
# Merge aid (delete after the merge): turns simple writes through the const
# accessors (World().paused = x; ...) into the named setters.
use strict; use warnings;
my %w = (paused=>'SetPaused', collisionOn=>'SetCollisionOn', skipCollisionOnce=>'SetSkipCollisionOnce',
  wireframe=>'SetWireframe', mapLoaded=>'SetMapLoaded', currentMapName=>'SetCurrentMapName', worldActive=>'SetWorldActive');
my %m = (size=>'SetPlayerSize', inWater=>'SetInWater', onLadder=>'SetOnLadder');
while (<>) {
  s/\b(vx::)?World\(\)\.(\w+) = (.+?);(\s*(\/\/.*)?)$/($1\/\/'').$w{$2}."($3);$4"/e;
  s/\b(vx::)?PlayerMotion\(\)\.(size|inWater|onLadder) = (.+?);(\s*(\/\/.*)?)$/($1\/\/'').$m{$2}."($3);$4"/e;
  s/\b(vx::)?PlayerMotion\(\)\.fallSpeed = 0\.0L;/($1\/\/'')."StopFalling();"/e;
  s/\b(vx::)?LoadingProgress\(\)\.message = (.+?);$/($1\/\/'')."SetLoadingMessage($2);"/e;
  s/\b(vx::)?CameraLeaf\(\) = (.+?);$/($1\/\/'')."SetCameraLeaf($2);"/e;
  print;
}
