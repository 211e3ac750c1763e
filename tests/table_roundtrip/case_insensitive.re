(?i)hello|world
